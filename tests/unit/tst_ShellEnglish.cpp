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

QTEST_APPLESS_MAIN(TestShellEnglish)
#include "tst_ShellEnglish.moc"
