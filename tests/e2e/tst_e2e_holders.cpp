// A port that another program holds, end to end: a program on a pseudo-terminal that holds it
// with an advisory lock, in exclusive mode, behind a UUCP lock file, or with no lock at all,
// with its own line settings and bytes it has not read yet. `ks --ask`, `ks --weigh` and the
// window's start-up walk pass it by: its settings stay byte for byte, its bytes stay to be
// read, and the console names it.

#include "desktop/Desktop.h"
#include "desktop/ShellCommand.h"
#include "platform/Clock.h"
#include "platform/CodePage1250.h"
#include "platform/PortHolders.h"
#include "platform/QtComPort.h"
#include "shell/PortListing.h"
#include "support/ModalDriver.h"
#include "support/PtySimulator.h"
#include "support/StrangerTerminal.h"
#include "window/MainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The test program run as the holder: `--hold DEVICE HOW`.
constexpr char HoldOption[] = "--hold";
// What the holder has not read when the console comes by: whole lines, as a terminal in
// canonical mode hands them out.
const QByteArray Unread = "0017 bytes unread\nW   12.50 kg\n";

// The holder: opens the device, sets its own line (2400 baud, canonical, no echo), holds it as
// told, says "ready", then on each "read" line of its input prints in hexadecimal what it can
// read without waiting; ends with its input.
int Hold(const char *device, const QByteArray &how)
{
    const int line = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (line < 0 || ::tcgetattr(line, &settings) != 0)
        return 1;
    ::cfsetspeed(&settings, B2400);
    settings.c_lflag |= ICANON;
    settings.c_lflag &= ~tcflag_t(ECHO | ECHONL);
    if (::tcsetattr(line, TCSANOW, &settings) != 0)
        return 1;
    QByteArray lockFile;
    if (how == "flock" && ::flock(line, LOCK_EX | LOCK_NB) != 0)
        return 1;
    if (how == "exclusive" && ::ioctl(line, TIOCEXCL) != 0)
        return 1;
    if (how == "lock file") {
        // as minicom writes it: the device's base name, the id in ten characters
        lockFile = "/var/lock/LCK.." + QByteArray(std::strrchr(device, '/') + 1);
        QFile file(QFile::decodeName(lockFile));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n') != 11)
            return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char request[64];
    while (std::fgets(request, sizeof request, stdin)) {
        QByteArray bytes;
        char chunk[256];
        for (ssize_t got; (got = ::read(line, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, qsizetype(got));
        std::printf("%s\n", bytes.toHex().constData());
        std::fflush(stdout);
    }
    if (!lockFile.isEmpty())
        QFile::remove(QFile::decodeName(lockFile));
    return 0;
}

// A line whose far end the test holds (the master side), and on its device another program,
// the holder, with bytes waiting for it.
class THeldLine {
public:
    explicit THeldLine(const QByteArray &how)
        : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            return;
        FDevice = ::ptsname(FMaster);
        FHolder.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(HoldOption), QString::fromLocal8Bit(FDevice),
                       QString::fromLatin1(how)});
        if (!FHolder.waitForReadyRead(10000) || FHolder.readLine() != "ready\n")
            return;
        FReady = ::write(FMaster, Unread.constData(), size_t(Unread.size())) == Unread.size();
        FBefore = Settings();
    }
    ~THeldLine()
    {
        FHolder.closeWriteChannel();
        if (!FHolder.waitForFinished(5000))
            FHolder.kill();
        FHolder.waitForFinished();
        if (FMaster >= 0)
            ::close(FMaster);
    }
    THeldLine(const THeldLine &) = delete;
    THeldLine &operator=(const THeldLine &) = delete;

    bool Ready() const { return FReady; }
    QByteArray Device() const { return FDevice; }
    qint64 Pid() const { return FHolder.processId(); }
    // The holder's line settings, as its far end sees them.
    termios Settings() const
    {
        termios settings{};
        ::tcgetattr(FMaster, &settings);
        return settings;
    }
    bool SettingsKept() const { return SameTermios(Settings(), FBefore); }
    // What the holder reads now.
    QByteArray ReadByHolder()
    {
        FHolder.write("read\n");
        if (!FHolder.waitForReadyRead(5000))
            return "<no answer>";
        while (!FHolder.canReadLine() && FHolder.waitForReadyRead(5000)) {
        }
        return QByteArray::fromHex(FHolder.readLine().trimmed());
    }
    // The window's words for this holder.
    QString Named() const
    {
        return QStringLiteral("a(z) tst_e2e_holders (%1) használja.").arg(Pid());
    }
    // The shell's, which speaks English.
    QString NamedInEnglish() const
    {
        return QStringLiteral("is in use by tst_e2e_holders (%1)").arg(Pid());
    }

private:
    int FMaster = -1;
    QByteArray FDevice;
    QProcess FHolder;
    bool FReady = false;
    termios FBefore{};
};

// The serial port object, counting the console's tries to open.
class TCountingPort : public TQtComPort {
public:
    using TQtComPort::TQtComPort;
    void Open() override
    {
        ++FOpens;
        TQtComPort::Open();
    }
    int Opens() const { return FOpens; }

private:
    int FOpens = 0;
};

void HowHeld()
{
    QTest::addColumn<QByteArray>("how");
    for (const char *how : {"flock", "exclusive", "lock file", "none"})
        QTest::newRow(how) << QByteArray(how);
}

} // namespace

class THoldersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void askLeavesTheHolderAlone_data() { HowHeld(); }
    void askLeavesTheHolderAlone();
    void weighLeavesTheHolderAlone_data() { HowHeld(); }
    void weighLeavesTheHolderAlone();
    void startUpWalkPassesTheHolderBy_data() { HowHeld(); }
    void startUpWalkPassesTheHolderBy();
    void desktopWalkPassesTheHolderBy_data();
    void desktopWalkPassesTheHolderBy();
    void watchedLinkToAHeldPort_data() { HowHeld(); }
    void watchedLinkToAHeldPort();
    void simulatorIsTheFarEndNotAHolder();
    void listedWithItsHolder();

private:
    void ShellLeavesTheHolderAlone(const QStringList &command);
};

void THoldersTest::initTestCase()
{
    QVERIFY2(TPtySimulator(QStringList{}).Started(), "ks-scalesim did not start");
    const THeldLine line("none");
    QVERIFY2(line.Ready(), "the holder did not start");
}

void THoldersTest::askLeavesTheHolderAlone()
{
    ShellLeavesTheHolderAlone({"--ask", "--query", "P#013#010"});
}

void THoldersTest::weighLeavesTheHolderAlone()
{
    ShellLeavesTheHolderAlone({"--weigh"});
}

// The shell's `command` (its name, then its options) on the held line: refused, the holder
// named, its settings and unread bytes as they were.
void THoldersTest::ShellLeavesTheHolderAlone(const QStringList &command)
{
    QFETCH(QByteArray, how);
    THeldLine line(how);
    QVERIFY(line.Ready());
    const QStringList arguments =
        QStringList{command.first(), QString::fromLocal8Bit(line.Device()),
                    "--settings",    "9600,N,8,1",
                    "--timeout",     "1000"} +
        command.mid(1);
    const TShellRun run = RunShell(arguments, 20000, InLocale(QStringLiteral("C.UTF-8")));
    QCOMPARE(run.status, 2);
    const QString said = QString::fromUtf8(run.err);
    QVERIFY2(said.contains(line.NamedInEnglish()), qPrintable(said));
    QVERIFY(line.SettingsKept());
    QCOMPARE(line.ReadByHolder(), Unread);
}

// The held port comes first in the walk (its link sorts first); its box names the holder, and
// the walk goes on to the scale.
void THoldersTest::startUpWalkPassesTheHolderBy()
{
    QFETCH(QByteArray, how);
    THeldLine line(how);
    QVERIFY(line.Ready());
    TPtySimulator scale;
    QVERIFY(scale.Started());
    QTemporaryDir links;
    const QByteArray held = QFile::encodeName(links.filePath(QStringLiteral("a-held")));
    const QByteArray free = QFile::encodeName(links.filePath(QStringLiteral("b-scale")));
    QVERIFY(::symlink(line.Device().constData(), held.constData()) == 0);
    QVERIFY(::symlink(scale.Path().constData(), free.constData()) == 0);

    TModalDriver boxes;
    boxes.ExpectClose();
    {
        TKS_MAINFORM form(std::make_unique<TQtComPort>(QList<QByteArray>{free, held}),
                          std::make_unique<TSystemClock>(),
                          {links.filePath(QStringLiteral("ks.ini"))});
        QCOMPARE(boxes.Seen(),
                 QStringList{
                     QStringLiteral("Skalitor|A soros portot (%1) ").arg(QFile::decodeName(held)) +
                     line.Named()});
        QVERIFY(form.Port()->Connected());
        QCOMPARE(form.Port()->Port(), free);
        QVERIFY(boxes.TakeLeftovers().isEmpty());
    }
    QVERIFY(line.SettingsKept());
    QCOMPARE(line.ReadByHolder(), Unread);
}

void THoldersTest::desktopWalkPassesTheHolderBy_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("flock") << QByteArray("flock");
    QTest::newRow("none") << QByteArray("none");
}

// The same walk by the program itself on its display: the held port's box is up while the
// holder's line is looked at, and after it the console opens the scale at its start-up
// settings.
void THoldersTest::desktopWalkPassesTheHolderBy()
{
    QFETCH(QByteArray, how);
    THeldLine line(how);
    QVERIFY(line.Ready());
    TPtySimulator scale({"--settings", "9600,N,8,1"});
    QVERIFY(scale.Started());
    QTemporaryDir links;
    const QString held = links.filePath(QStringLiteral("a-held"));
    const QString free = links.filePath(QStringLiteral("b-scale"));
    QVERIFY(QFile::link(QFile::decodeName(line.Device()), held));
    QVERIFY(QFile::link(QFile::decodeName(scale.Path()), free));
    TDesktop desktop;
    QVERIFY(desktop.Started());
    QProcess *console = desktop.StartConsole({"--port", held, "--port", free});
    const qulonglong box = desktop.WaitForWindow(QStringLiteral("^Skalitor$"));
    QVERIFY2(box != 0, "no box for the held port");
    desktop.Screenshot(QStringLiteral("holders-box-") + QString::fromLatin1(how),
                       desktop.Geometry(box));
    QVERIFY(line.SettingsKept());
    desktop.Keys(box, {"Return"});
    QVERIFY(scale.WaitForLog("settings 4800,?,?,1 mismatch"));
    QCOMPARE(console->state(), QProcess::Running);
    QVERIFY(line.SettingsKept());
    QCOMPARE(line.ReadByHolder(), Unread);
}

// The console on a link loses its scale; the link comes back made anew, to a port that another
// program holds, while its folder changes 20 times a second for 30 s. The console tries the
// port at most once every 2 s, and the holder's line stays as it was.
void THoldersTest::watchedLinkToAHeldPort()
{
    constexpr int WatchMs = 30000;
    constexpr int ChangeEveryMs = 50;
    constexpr int RetryMs = 2000;
    QFETCH(QByteArray, how);
    THeldLine line(how);
    QVERIFY(line.Ready());
    auto scale = std::make_unique<TPtySimulator>();
    QVERIFY(scale->Started());
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("usb-scale"));
    QVERIFY(QFile::link(QFile::decodeName(scale->Path()), link));

    TModalDriver boxes;
    auto port = std::make_unique<TCountingPort>(QList<QByteArray>{QFile::encodeName(link)});
    TCountingPort *counted = port.get();
    TKS_MAINFORM form(std::move(port), std::make_unique<TSystemClock>(),
                      {links.filePath(QStringLiteral("ks.ini"))});
    QVERIFY(form.Port()->Connected());
    scale->HangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Port()->Connected(), 10000);
    scale.reset();
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QFile::decodeName(line.Device()), link));
    const int before = counted->Opens();

    QElapsedTimer clock;
    clock.start();
    for (int change = 0; clock.elapsed() < WatchMs; ++change) {
        const QString file = links.filePath(QStringLiteral("change-%1").arg(change % 2));
        if (change % 2)
            QFile::remove(links.filePath(QStringLiteral("change-0")));
        QFile touched(file);
        touched.open(QIODevice::WriteOnly);
        touched.close();
        QTest::qWait(ChangeEveryMs);
    }
    const int tries = counted->Opens() - before;
    qInfo("%d tries to open the held port in %lld ms; boxes: %s", tries, clock.elapsed(),
          qPrintable(boxes.Seen().join(QStringLiteral(" / "))));
    boxes.TakeLeftovers();
    QVERIFY(!form.Port()->Connected());
    QVERIFY(line.SettingsKept());
    QCOMPARE(line.ReadByHolder(), Unread);
    const int allowed = int(clock.elapsed() / RetryMs) + 1;
    QVERIFY2(tries <= allowed, qPrintable(QStringLiteral("%1 tries in %2 ms, at most %3")
                                              .arg(tries)
                                              .arg(clock.elapsed())
                                              .arg(allowed)));
}

// The simulator keeps its own descriptor of the terminal's device beside the master side: it
// is the line's far end, and the console opens its line as before.
void THoldersTest::simulatorIsTheFarEndNotAHolder()
{
    TPtySimulator scale;
    QVERIFY(scale.Started());
    QVERIFY(!VisibleHolder(scale.Path(), ::getpid()));
    TQtComPort port;
    port.SetPort(scale.Path());
    port.Open();
    QVERIFY(port.Connected());
}

// `ks --list-ports` tells who holds a port, read without opening it: the line of a held
// pseudo-terminal (not on the machine's list, so read through the listing's own reader) ends
// with its holder, and the holder's line is as it was.
void THoldersTest::listedWithItsHolder()
{
    THeldLine line("none");
    QVERIFY(line.Ready());
    const QByteArray listed = PortListingLine(ReadPortFacts(line.Device(), TDeviceIdentifier()));
    QCOMPARE(listed, line.Device() + "\tin use by tst_e2e_holders (" +
                         QByteArray::number(line.Pid()) + ')');
    QVERIFY(line.SettingsKept());
    QCOMPARE(line.ReadByHolder(), Unread);
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], HoldOption) == 0)
        return Hold(argv[2], argv[3]);
    QApplication app(argc, argv);
    THoldersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_holders.moc"
