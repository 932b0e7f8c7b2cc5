#include "session/PortNames.h"

#include <QTest>

using TPorts = QList<QByteArray>;

class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void shortPortName_data();
    void shortPortName();
    void portPlace_data();
    void portPlace();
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
    QTest::newRow("device server")
        << QByteArray("rfc2217://10.0.0.5:4001") << TPorts{"/dev/ttyS0", "rfc2217://10.0.0.5:4001"}
        << QByteArray("10.0.0.5:4001");
    QTest::newRow("device server on ipv6")
        << QByteArray("socket://[fe80::1]:7000") << TPorts{"socket://[fe80::1]:7000"}
        << QByteArray("[fe80::1]:7000");
    QTest::newRow("one server by both protocols")
        << QByteArray("socket://h:7000") << TPorts{"rfc2217://h:7000", "socket://h:7000"}
        << QByteArray("socket://h:7000");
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

void TestPortNames::portPlace_data()
{
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<TPorts>("ports");
    QTest::addColumn<int>("expected");
    const TPorts three{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB2"};
    QTest::newRow("listed") << QByteArray("/dev/ttyUSB0") << three << 2;
    QTest::newRow("last listed") << QByteArray("/dev/ttyUSB2") << three << 3;
    // pulled out: the place of the port before it, so that the next one follows it
    QTest::newRow("gone, between") << QByteArray("/dev/ttyUSB1") << three << 2;
    QTest::newRow("gone, before all") << QByteArray("/dev/ttyACM") << three << 0;
    QTest::newRow("gone, after all") << QByteArray("/dev/ttyUSB9") << three << 3;
    QTest::newRow("letter case ignored")
        << QByteArray("COM2") << TPorts{"com1", "COM10", "com3"} << 2;
    QTest::newRow("no ports") << QByteArray("/dev/ttyUSB0") << TPorts{} << 0;
}

void TestPortNames::portPlace()
{
    QFETCH(QByteArray, port);
    QFETCH(TPorts, ports);
    QTEST(PortPlace(port, ports), "expected");
}

QTEST_APPLESS_MAIN(TestPortNames)
#include "tst_PortNames.moc"
