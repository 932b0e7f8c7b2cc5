// The program's options: its own on a terminal without a display, and Qt's own beside them.

#include "desktop/DesktopSession.h"

#include <QProcess>
#include <QTest>

namespace {

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

} // namespace

class TCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void printsWithoutDisplay_data();
    void printsWithoutDisplay();
    void helpNamesProfilePlacesAndManual();
    void acceptsQtOptions();
    void refusesUnknownArguments_data();
    void refusesUnknownArguments();
};

void TCommandLineTest::printsWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("version") << QStringList{"--version"} << QByteArray("ks 1.0.0");
    QTest::newRow("help") << QStringList{"--help"} << QByteArray("Usage: ks [options]");
    QTest::newRow("help-short") << QStringList{"-h"} << QByteArray("Usage: ks [options]");
    // the toolkit's options do not stand in the way of the program's own
    QTest::newRow("help-after-qt-option")
        << QStringList{"-platform", "offscreen", "--help"} << QByteArray("Usage: ks [options]");
}

void TCommandLineTest::printsWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, begins);
    QProcess console;
    console.setProcessEnvironment(WithoutDisplay());
    console.start(TDesktop::ConsoleProgram(), arguments);
    QVERIFY(console.waitForFinished(10000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    const QByteArray printed = console.readAllStandardOutput();
    QVERIFY2(printed.startsWith(begins), printed.constData());
}

// A technician who asks the program finds where its profiles come from and where the keys
// are told.
void TCommandLineTest::helpNamesProfilePlacesAndManual()
{
    QProcess console;
    console.setProcessEnvironment(WithoutDisplay());
    console.start(TDesktop::ConsoleProgram(), {"--help"});
    QVERIFY(console.waitForFinished(10000));
    const QByteArray printed = console.readAllStandardOutput();
    for (const char *told :
         {"ks.ini beside the program file", "$XDG_CONFIG_HOME/skalitor/ks.ini",
          "~/.config/skalitor/ks.ini", "skalitor/ks.ini in each of $XDG_CONFIG_DIRS", "/etc/xdg",
          "man ks", "--port <DEVICE>", "--log <FILE>", "--scan <DEVICE>", "--ask <DEVICE>",
          "--list-ports", "ks --scan DEVICE", "130 stopped by Ctrl+C"})
        QVERIFY2(printed.contains(told), told);
}

void TCommandLineTest::acceptsQtOptions()
{
    // The display is named by Qt's option alone, and the style too: the window comes all the
    // same and talks to the scale.
    TDesktop desktop;
    QVERIFY2(desktop.Started(), "no X server");
    TPtySimulator scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    QProcess console;
    QProcessEnvironment environment = WithoutDisplay();
    console.setProcessEnvironment(environment);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(TDesktop::ConsoleProgram(),
                  {"-platform", "xcb", "-display", desktop.Display(), "-style", "fusion", "--port",
                   QString::fromLocal8Bit(scale.Path())});
    QVERIFY(console.waitForStarted());
    const qulonglong window = desktop.WaitForWindow(QStringLiteral("^Skalitor$"));
    QVERIFY2(window != 0, "no console window");
    QCOMPARE(console.state(), QProcess::Running);
    // the port opened: F3 reaches the scale as a change of the console's settings
    desktop.Focus(window);
    desktop.Keys(window, {"Escape", "F3"});
    QVERIFY(scale.WaitForLog("settings 9600"));
    console.terminate();
    QVERIFY(console.waitForFinished(5000));
}

void TCommandLineTest::refusesUnknownArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("says");
    QTest::newRow("unknown-option")
        << QStringList{"--bogus"} << QByteArray("Unknown option 'bogus'");
    QTest::newRow("device-without-option")
        << QStringList{"/dev/ttyUSB0"} << QByteArray("Unexpected argument: /dev/ttyUSB0");
    QTest::newRow("port-without-device") << QStringList{"--port"} << QByteArray("Missing value");
}

void TCommandLineTest::refusesUnknownArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, says);
    TDesktop desktop;
    QVERIFY2(desktop.Started(), "no X server");
    QProcess console;
    console.setProcessEnvironment(desktop.Environment());
    console.start(TDesktop::ConsoleProgram(), arguments);
    QVERIFY(console.waitForFinished(10000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 2);
    // the toolkit may warn first; the program's own line names it
    const QByteArray said = console.readAllStandardError();
    QVERIFY2(said.contains("ks: " + says), said.constData());
    QVERIFY(desktop.Windows(QStringLiteral("Skalitor")).isEmpty());
}

QTEST_GUILESS_MAIN(TCommandLineTest)
#include "tst_e2e_commandline.moc"
