// Every line the shell prints is English: the session's Hungarian texts about a port, as the
// window shows them, are said in English, also inside a line of the shell's own.

#include "platform/CodePage1250.h"
#include "session/PortMessages.h"
#include "shell/ShellEnglish.h"

#include <QTest>

namespace {

constexpr char Device[] = "/dev/ttyUSB0";

} // namespace

class TestShellEnglish : public QObject {
    Q_OBJECT
private slots:
    void sessionTexts_data();
    void sessionTexts();
    void openFailures_data();
    void openFailures();
    void heldPort_data();
    void heldPort();
    void otherTextsStay();
    void networkPorts_data();
    void networkPorts();
    void networkLineBroken();
};

void TestShellEnglish::sessionTexts_data()
{
    QTest::addColumn<QByteArray>("hungarian");
    QTest::addColumn<QByteArray>("english");
    QTest::newRow("broken line") << LineBrokenText(Device)
                                 << QByteArray("the connection to the serial port /dev/ttyUSB0 "
                                               "was lost");
    QTest::newRow("not open") << NotOpenText(Device)
                              << QByteArray("the serial port /dev/ttyUSB0 is not open");
}

// Alone, and inside a line of the shell's own, as the scan tells where a break came.
void TestShellEnglish::sessionTexts()
{
    QFETCH(QByteArray, hungarian);
    QFETCH(QByteArray, english);
    QCOMPARE(InEnglish(hungarian, Device), english);
    const QByteArray where = "the scan stopped at 2400,O,8,2 (4 of 120): ";
    QCOMPARE(InEnglish(where + hungarian, Device), where + english);
    // another device's text is no text about this one
    QCOMPARE(InEnglish(hungarian, "/dev/ttyUSB1"), hungarian);
}

void TestShellEnglish::openFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("english");
    QTest::newRow("missing") << int(TOpenFailure::Missing) << QByteArray()
                             << QByteArray("the serial port /dev/ttyUSB0 does not exist");
    QTest::newRow("denied") << int(TOpenFailure::Denied) << QByteArray()
                            << QByteArray("the serial port /dev/ttyUSB0 cannot be opened: this "
                                          "user may not use it");
    QTest::newRow("denied, a group may") << int(TOpenFailure::Denied) << QByteArray("dialout")
                                         << QByteArray("the serial port /dev/ttyUSB0 cannot be "
                                                       "opened: only members of the group "
                                                       "dialout may use it");
    QTest::newRow("no serial port") << int(TOpenFailure::NotSerial) << QByteArray()
                                    << QByteArray("/dev/ttyUSB0 is not a serial port");
    QTest::newRow("other") << int(TOpenFailure::Other) << QByteArray()
                           << QByteArray("the serial port /dev/ttyUSB0 is in use by another "
                                         "program");
}

// A holder the system names is named in English too, by its name and process id.
void TestShellEnglish::heldPort_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("english");
    QTest::newRow("named") << QByteArray("picocom")
                           << QByteArray(
                                  "the serial port /dev/ttyUSB0 is in use by picocom (4711)");
    QTest::newRow("no name") << QByteArray()
                             << QByteArray("the serial port /dev/ttyUSB0 is in use by a program "
                                           "(4711)");
}

void TestShellEnglish::heldPort()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, english);
    const ESerialError error("/dev/ttyUSB0: cannot open: in use", TPortHolder{4711, name});
    QCOMPARE(OpenFailureInEnglish(Device, error), english);
}

// Each cause in English, where the window says it in Hungarian.
void TestShellEnglish::openFailures()
{
    QFETCH(int, failure);
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, english);
    const ESerialError error("/dev/ttyUSB0: cannot open", TOpenFailure(failure), group);
    QCOMPARE(OpenFailureInEnglish(Device, error), english);
}

void TestShellEnglish::otherTextsStay()
{
    const QByteArray own = "0 of 1 answer packets within 700 ms";
    QCOMPARE(InEnglish(own, Device), own);
    // a profile's name in code page 1250 is the technician's, not a text to say otherwise
    const QByteArray name = "no profile named \"" + Cp1250("Mérlegő") + "\"";
    QCOMPARE(InEnglish(name, Device), name);
}

// A device server that cannot be reached: the window names host, port and cause in Hungarian,
// the shell in English.
void TestShellEnglish::networkPorts_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QByteArray>("hungarian");
    QTest::addColumn<QByteArray>("english");
    const QByteArray port = "rfc2217://10.0.0.5:4001";
    const QByteArray window = "A hálózati port (rfc2217://10.0.0.5:4001) nem érhető el: ";
    const QByteArray shell = "the network port rfc2217://10.0.0.5:4001 cannot be reached: ";
    QTest::newRow("time-out") << int(TNetFailure::TimedOut)
                              << window + "a kapcsolat időtúllépés miatt megszakadt."
                              << shell + "the connection timed out";
    QTest::newRow("refused") << int(TNetFailure::Refused)
                             << window + "a túloldal elutasította a kapcsolatot."
                             << shell + "the connection was refused";
    QTest::newRow("closed") << int(TNetFailure::Closed)
                            << window + "a túloldal bontotta a kapcsolatot."
                            << shell + "the server closed the connection";
    QTest::newRow("unknown host") << int(TNetFailure::HostNotFound)
                                  << window + "a gép neve ismeretlen."
                                  << shell + "the host name is not known";
    QTest::newRow("no rfc 2217") << int(TNetFailure::NoRfc2217)
                                 << window + "a túloldal nem ismeri az RFC 2217 protokollt."
                                 << shell + "the server does not speak RFC 2217";
    // the port's own text says what the server did
    QTest::newRow("settings") << int(TNetFailure::SettingsRefused)
                              << window + "az eszközszerver nem fogadta el a vonal beállításait."
                              << "the network port cannot be reached: " + port + ": CAUSE";
}

void TestShellEnglish::networkPorts()
{
    QFETCH(int, failure);
    QFETCH(QByteArray, hungarian);
    QFETCH(QByteArray, english);
    const QByteArray port = "rfc2217://10.0.0.5:4001";
    const ESerialError error(port + ": CAUSE", TNetFailure(failure));
    QCOMPARE(FromCp1250(OpenFailureText(port, error)), QString::fromUtf8(hungarian));
    QCOMPARE(OpenFailureInEnglish(port, error), english);
}

void TestShellEnglish::networkLineBroken()
{
    const QByteArray port = "socket://[::1]:7000";
    QCOMPARE(FromCp1250(LineBrokenText(port)),
             QStringLiteral("A hálózati porttal (socket://[::1]:7000) megszakadt a kapcsolat."));
    QCOMPARE(InEnglish(LineBrokenText(port), port),
             QByteArray("the connection to the network port socket://[::1]:7000 was lost"));
    QCOMPARE(InEnglish(NotOpenText(port), port),
             QByteArray("the network port socket://[::1]:7000 is not open"));
}

QTEST_APPLESS_MAIN(TestShellEnglish)
#include "tst_ShellEnglish.moc"
