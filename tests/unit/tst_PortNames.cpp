#include "app/PortNames.h"

#include <QTest>

using TPorts = QList<QByteArray>;

class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void shortPortName_data();
    void shortPortName();
};

void TestPortNames::shortPortName_data()
{
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<TPorts>("ports");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("pseudo-terminal")
        << QByteArray("/dev/pts/3") << TPorts{"/dev/pts/3", "/dev/pts/10"} << QByteArray("pts/3");
    QTest::newRow("usb adapter") << QByteArray("/dev/ttyUSB0") << TPorts{"/dev/ttyUSB0"}
                                 << QByteArray("ttyUSB0");
    QTest::newRow("socat link") << QByteArray("/tmp/ttyV0") << TPorts{"/tmp/ttyV0", "/tmp/ttyV1"}
                                << QByteArray("ttyV0");
    QTest::newRow("link beside a device")
        << QByteArray("/tmp/ttyV0") << TPorts{"/dev/ttyUSB0", "/tmp/ttyV0"} << QByteArray("ttyV0");
    QTest::newRow("system port") << QByteArray("ttyS0") << TPorts{"ttyS0", "ttyS1"}
                                 << QByteArray("ttyS0");
    QTest::newRow("port given twice")
        << QByteArray("/dev/pts/3") << TPorts{"/dev/pts/3", "/dev/pts/3"} << QByteArray("pts/3");
    // the same file name in two directories: one directory more tells them apart
    QTest::newRow("same file name")
        << QByteArray("/tmp/a/ttyV0") << TPorts{"/tmp/a/ttyV0", "/tmp/b/ttyV0"}
        << QByteArray("a/ttyV0");
    QTest::newRow("same name under /dev elsewhere")
        << QByteArray("/dev/pts/3") << TPorts{"/dev/pts/3", "/srv/pts/3"}
        << QByteArray("dev/pts/3");
    QTest::newRow("nothing shorter tells it apart")
        << QByteArray("/ttyV0") << TPorts{"/ttyV0", "/x/ttyV0", "ttyV0"} << QByteArray("/ttyV0");
    QTest::newRow("relative path")
        << QByteArray("links/ttyV0") << TPorts{"links/ttyV0"} << QByteArray("ttyV0");
    QTest::newRow("not in the list")
        << QByteArray("/dev/ttyACM0") << TPorts{} << QByteArray("ttyACM0");
}

void TestPortNames::shortPortName()
{
    QFETCH(QByteArray, port);
    QFETCH(TPorts, ports);
    QTEST(ShortPortName(port, ports), "expected");
}

QTEST_APPLESS_MAIN(TestPortNames)
#include "tst_PortNames.moc"
