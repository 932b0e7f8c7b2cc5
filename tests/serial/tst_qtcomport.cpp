// The Qt serial port object against ks-scalesim's pseudo-terminal: real I/O, no mock.

#include "platform/QtComPort.h"
#include "support/ProcessStats.h"
#include "support/PtySimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The program run as a second process: tries to open the port named on its command line, as
// an ordinary user when asked, and prints why it failed.
constexpr char ProbeOption[] = "--probe-open";
constexpr char AsNobodyOption[] = "--as-nobody";
constexpr int ProbeOpened = 0;
constexpr int ProbeRefused = 3;
constexpr uid_t Nobody = 65534;

int ProbeOpen(const char *device, bool asNobody)
{
    // the superuser opens anything: the probe gives that up first
    if (asNobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
        return 1;
    TQtComPort port({device});
    port.SetPort(device);
    try {
        port.Open();
        return ProbeOpened;
    } catch (const ESerialError &error) {
        static const char *const kinds[] = {"other", "missing", "denied", "notserial"};
        std::printf("%s %s\n", kinds[int(error.OpenFailure())], error.Group().constData());
        return ProbeRefused;
    }
}

QByteArray GroupOf(const QByteArray &path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return {};
    const group *entry = ::getgrgid(info.st_gid);
    return entry ? QByteArray(entry->gr_name) : QByteArray();
}

// An open port on a running simulator, with everything it received collected.
struct TOpenPort {
    explicit TOpenPort(const QStringList &arguments = {}) : simulator(arguments)
    {
        port.SetPort(simulator.Path());
        QObject::connect(&port, &TComPort::RxChar, &port, [this](int count) {
            ++chunks;
            const QByteArray bytes = port.Read(count);
            if (bytes.size() != count)
                shortReads++;
            received += bytes;
        });
        QObject::connect(&port, &TComPort::LineError, &port,
                         [this](const QByteArray &message) { errors.append(message); });
        for (auto signal : {&TComPort::CTSChange, &TComPort::DSRChange, &TComPort::RLSDChange})
            QObject::connect(&port, signal, &port, [this](bool) { ++lineEvents; });
    }

    TPtySimulator simulator;
    TQtComPort port;
    QByteArray received;
    QByteArrayList errors;
    int chunks = 0;
    int shortReads = 0;
    int lineEvents = 0;
};

QByteArray AllByteValues()
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

QByteArray HexOfRxLines(const TPtySimulator &simulator)
{
    QByteArray hex;
    for (const QByteArray &line : simulator.LogLines(" rx ")) {
        const int from = line.indexOf(": ") + 2;
        const int to = line.indexOf(" | ");
        hex += (hex.isEmpty() ? "" : " ") + line.mid(from, to - from);
    }
    return hex;
}

// The input flags of the terminal that this process has open under `path`.
bool InputFlagsOf(const QByteArray &path, tcflag_t &flags)
{
    for (const QFileInfo &entry :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
        if (entry.symLinkTarget().toLocal8Bit() != path)
            continue;
        termios line{};
        if (::tcgetattr(entry.fileName().toInt(), &line) != 0)
            return false;
        flags = line.c_iflag;
        return true;
    }
    return false;
}

QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

// A pseudo-terminal of the test's own whose far end reads nothing: filled, the line stalls.
class TStalledLine {
public:
    TStalledLine()
        : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)),
          FPath(FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0
                    ? ::ptsname(FMaster)
                    : ""),
          FFiller(FPath.isEmpty() ? -1 : ::open(FPath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {}
    ~TStalledLine()
    {
        ::close(FFiller);
        ::close(FMaster);
    }
    TStalledLine(const TStalledLine &) = delete;
    TStalledLine &operator=(const TStalledLine &) = delete;

    bool Ready() const { return FFiller >= 0; }
    QByteArray Path() const { return FPath; }
    // Opens the port on the line, then fills the line. The kernel moves bytes on behind the
    // writer: full means refused for a while.
    void OpenFilled(TQtComPort &port) const
    {
        port.SetPort(FPath);
        port.Open();
        const QByteArray block(4096, 'f');
        for (int refused = 0; refused < 20;) {
            if (::write(FFiller, block.constData(), block.size()) > 0)
                refused = 0;
            else
                ++refused, QThread::msleep(5);
        }
    }
    // Everything the far end gets until the line has been quiet for 100 ms.
    QByteArray Drain() const
    {
        QByteArray drained;
        char buffer[65536];
        for (int idle = 0; idle < 20; QThread::msleep(5)) {
            const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
            if (got > 0)
                drained.append(buffer, int(got)), idle = 0;
            else
                ++idle;
        }
        return drained;
    }

private:
    int FMaster;
    QByteArray FPath;
    int FFiller;
};

} // namespace

class TestQtComPort : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(TPtySimulator(QStringList{}).Started(), "ks-scalesim did not start");
    }

    void givenListReplacesTheMachinesAndIsSorted()
    {
        TQtComPort port({"COM3", "COM1", "COM10", "com2"});
        QCOMPARE(port.ListPorts(), (QByteArrayList{"COM1", "COM10", "com2", "COM3"}));
    }

    void openAndClose()
    {
        TOpenPort line;
        QVERIFY(!line.port.Connected());
        line.port.Open();
        QVERIFY(line.port.Connected());
        QVERIFY(line.port.PseudoTerminal());
        line.port.Open(); // already open: nothing happens
        QVERIFY(line.port.Connected());
        line.port.Close();
        QVERIFY(!line.port.Connected());
        line.port.Close();
        line.port.Open();
        QVERIFY(line.port.Connected());
    }

    void missingDeviceThrowsNamingIt()
    {
        TQtComPort port({"/dev/ks-no-such-port"});
        port.SetPort("/dev/ks-no-such-port");
        try {
            port.Open();
            QFAIL("opened a missing device");
        } catch (const ESerialError &error) {
            QVERIFY(QByteArray(error.what()).contains("/dev/ks-no-such-port"));
        }
        QVERIFY(!port.Connected());
    }

    void secondOpenInTheSameProgramFails()
    {
        TOpenPort line;
        line.port.Open();
        TQtComPort second;
        second.SetPort(line.simulator.Path());
        QVERIFY_THROWS_EXCEPTION(ESerialError, second.Open());
        QVERIFY(!second.Connected());
        QVERIFY(line.port.Connected());
        line.port.Close();
        second.Open();
        QVERIFY(second.Connected());
    }

    void secondOpenUnderAnotherNameFails()
    {
        TOpenPort line;
        line.port.Open();
        QTemporaryDir dir;
        const QByteArray link = dir.filePath("scale").toLocal8Bit();
        QVERIFY(::symlink(line.simulator.Path().constData(), link.constData()) == 0);
        TQtComPort second;
        second.SetPort(link);
        QVERIFY_THROWS_EXCEPTION(ESerialError, second.Open());
    }

    void secondOpenFromAnotherProgramFails()
    {
        TOpenPort line;
        const QString self = QCoreApplication::applicationFilePath();
        const QStringList probe{ProbeOption, QString::fromLocal8Bit(line.simulator.Path())};
        QCOMPARE(QProcess::execute(self, probe), ProbeOpened); // free: the probe opens it
        line.port.Open();
        QCOMPARE(QProcess::execute(self, probe), ProbeRefused);
        line.port.Close();
        QCOMPARE(QProcess::execute(self, probe), ProbeOpened);
    }

    // Why a device did not open, by what the device is, however it is named: missing, held by
    // another program, only for its owner, only for its group, or no terminal at all. Each is
    // tried by a second process, from a folder of its own, as an ordinary user where it
    // matters, by an absolute and by a relative name.
    void openFailureTellsItsCause_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("relative");
        for (const char *kind : {"missing", "busy", "owner only", "group", "null", "directory"})
            for (bool relative : {false, true})
                QTest::addRow("%s, %s", kind, relative ? "relative" : "absolute")
                    << QString::fromLatin1(kind) << relative;
    }
    void openFailureTellsItsCause()
    {
        QFETCH(QString, kind);
        QFETCH(bool, relative);
        TOpenPort line;
        QTemporaryDir dir;
        // the ordinary user may pass through the folder to the device
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString name = kind == "directory" ? "folder" : "ttyV0";
        const QString target =
            kind == "null" ? "/dev/null" : QString::fromLocal8Bit(line.simulator.Path());
        if (kind == "directory")
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (kind != "missing")
            QVERIFY(QFile::link(target, dir.filePath(name)));
        if (kind == "busy")
            line.port.Open();
        const mode_t modes[] = {0600, 0660};
        if (kind == "owner only" || kind == "group")
            QVERIFY(::chmod(line.simulator.Path().constData(), modes[kind == "group"]) == 0);
        const bool asNobody = kind == "owner only" || kind == "group";
        QStringList arguments{ProbeOption, relative ? "./" + name : dir.filePath(name)};
        if (asNobody)
            arguments << AsNobodyOption;
        QProcess probe;
        probe.setWorkingDirectory(dir.path());
        probe.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), ProbeRefused);
        const QByteArray group = kind == "group" ? GroupOf(line.simulator.Path()) : QByteArray();
        const QMap<QString, QByteArray> said{
            {"missing", "missing "},      {"busy", "other "},     {"owner only", "denied "},
            {"group", "denied " + group}, {"null", "notserial "}, {"directory", "notserial "}};
        QCOMPARE(probe.readAllStandardOutput().trimmed(), said.value(kind).trimmed());
    }

    void baudAndStopBitsReachTheLine_data()
    {
        QTest::addColumn<TBaudRate>("baud");
        QTest::addColumn<TStopBits>("stop");
        QTest::addColumn<QByteArray>("seen");
        QTest::newRow("9600,2") << br9600 << sbTwoStopBits << QByteArray("settings 9600,?,?,2");
        QTest::newRow("110,1") << br110 << sbOneStopBit << QByteArray("settings 110,?,?,1");
        QTest::newRow("14400,2") << br14400 << sbTwoStopBits << QByteArray("settings 14400,?,?,2");
        QTest::newRow("115200,1") << br115200 << sbOneStopBit
                                  << QByteArray("settings 115200,?,?,1");
        QTest::newRow("custom is 9600")
            << brCustom << sbTwoStopBits << QByteArray("settings 9600,?,?,2");
    }
    void baudAndStopBitsReachTheLine()
    {
        QFETCH(TBaudRate, baud);
        QFETCH(TStopBits, stop);
        QFETCH(QByteArray, seen);
        TOpenPort line;
        line.port.Open();
        line.port.SetBaudRate(baud);
        line.port.SetStopBits(stop);
        QVERIFY2(line.simulator.WaitForLog(seen), line.simulator.Log().join('\n'));
    }

    void closedPortAppliesOnOpen()
    {
        TOpenPort line;
        line.port.SetBaudRate(br2400);
        line.port.SetStopBits(sbTwoStopBits);
        line.port.Open();
        QVERIFY(line.simulator.WaitForLog("settings 2400,?,?,2"));
    }

    void anyParityAndDataBitsOnAPseudoTerminal_data()
    {
        QTest::addColumn<TParityBits>("parity");
        QTest::addColumn<TDataBits>("data");
        for (int p = prNone; p <= prSpace; ++p)
            for (int d = dbFive; d <= dbEight; ++d)
                QTest::addRow("%s,%s", ParityName(TParityBits(p)).constData(),
                              DataBitsName(TDataBits(d)).constData())
                    << TParityBits(p) << TDataBits(d);
    }
    void anyParityAndDataBitsOnAPseudoTerminal()
    {
        QFETCH(TParityBits, parity);
        QFETCH(TDataBits, data);
        TOpenPort line({"--preset", "vorex"});
        line.port.SetParity(parity); // applied by the open
        line.port.Open();
        line.port.SetDataBits(data); // applied at once
        line.port.SetStopBits(sbOne5StopBits);
        QCOMPARE(line.port.Parity(), parity);
        QCOMPARE(line.port.DataBits(), data);
        QCOMPARE(line.port.StopBits(), sbOne5StopBits);
        QVERIFY(line.port.Connected());
        // the bytes still pass unchanged
        line.port.SetStopBits(sbOneStopBit);
        QCOMPARE(line.port.Write("XA/B?\r\n"), 7);
        QTRY_COMPARE(line.received, QByteArray("A/B=00123SF"));
    }

    void valueInForceChangesNothing()
    {
        TOpenPort line;
        line.port.Open();
        line.port.SetBaudRate(br9600);
        QVERIFY(line.simulator.WaitForLog("settings 9600"));
        line.port.SetBaudRate(br9600);
        line.port.SetStopBits(sbOneStopBit);
        QTest::qWait(100);
        QCOMPARE(line.simulator.LogLines(" settings ").size(), 1);
    }

    void writeAndReadEveryByteValue()
    {
        TOpenPort line({"--garbage"});
        line.port.Open();
        QCOMPARE(line.port.Write(AllByteValues()), 256);
        QTRY_COMPARE(HexOfRxLines(line.simulator), Hex(AllByteValues()));

        QTRY_VERIFY(line.received.size() >= 4096);
        line.port.Close();
        QCOMPARE(line.shortReads, 0);
        // an unbroken run of all values: nothing dropped, replaced or added
        const QByteArray &got = line.received;
        for (int i = 1; i < got.size(); ++i)
            QCOMPARE(quint8(got[i]), quint8(quint8(got[i - 1]) + 1));
    }

    void chunksArriveAsEventsOnTheOwnersThread()
    {
        TOpenPort line({"--reply", "0123456789", "--stream", "20"});
        QThread *owner = QThread::currentThread();
        bool elsewhere = false;
        QObject::connect(&line.port, &TComPort::RxChar, &line.port, [&](int count) {
            elsewhere |= QThread::currentThread() != owner;
            QVERIFY(count > 0);
        });
        line.port.Open();
        QTRY_VERIFY(line.chunks >= 5);
        QVERIFY(!elsewhere);
        QCOMPARE(line.shortReads, 0);
        QVERIFY(line.received.startsWith("0123456789"));
        QCOMPARE(line.received.size() % 10, 0);
    }

    // A peer that talks while the handler runs: Qt takes the bytes in inside its own read
    // notice and tells no one. They follow right after the handler, alone, long before the
    // peer's next question; and no event re-enters the handler meanwhile, also when the
    // handler's own write finds them waiting.
    void bytesOfARunningHandlerFollowItAlone_data()
    {
        QTest::addColumn<bool>("writes");
        QTest::newRow("event loop in the handler") << false;
        QTest::newRow("write and event loop in the handler") << true;
    }
    void bytesOfARunningHandlerFollowItAlone()
    {
        QFETCH(bool, writes);
        TOpenPort line(
            {"--ask", "Q", "--ask-every", "600", "--ask-tail", "T", "--tail-after", "30"});
        QObject::disconnect(&line.port, &TComPort::RxChar, nullptr, nullptr);
        int depth = 0, deepest = 0;
        QByteArrayList chunks;
        QObject::connect(&line.port, &TComPort::RxChar, &line.port, [&](int count) {
            deepest = std::max(deepest, ++depth);
            chunks.append(line.port.Read(count));
            // the question asked before the port opened is gone; wait for a whole one
            if (chunks.last() == "Q" && chunks.count("Q") == 1) {
                QTest::qWait(80);
                if (writes)
                    QCOMPARE(line.port.Write("x"), 1);
                QTest::qWait(80);
            }
            --depth;
        });
        line.port.Open();
        QTRY_VERIFY_WITH_TIMEOUT(
            chunks.indexOf("Q") >= 0 && chunks.indexOf("Q") + 1 < chunks.size(), 3000);
        QCOMPARE(chunks.at(chunks.indexOf("Q") + 1), QByteArray("T"));
        QCOMPARE(deepest, 1);
    }

    // A byte with a framing or parity error reaches the console: the system neither drops
    // it (IGNPAR) nor replaces or marks it (INPCK, PARMRK), whatever the settings.
    void bytesWithLineErrorsAreKept()
    {
        TOpenPort line;
        line.port.Open();
        const auto check = [&](const char *after) {
            tcflag_t flags = 0;
            QVERIFY2(InputFlagsOf(line.simulator.Path(), flags), after);
            QVERIFY2((flags & (IGNPAR | INPCK | PARMRK)) == 0, after);
        };
        check("open");
        line.port.SetParity(prEven);
        check("even parity");
        line.port.SetBaudRate(br9600);
        check("new baud rate");
        line.port.SetParity(prNone);
        line.port.SetStopBits(sbTwoStopBits);
        check("no parity, two stop bits");
    }

    void readReturnsAtOnceWithAtMostCount()
    {
        TOpenPort line({"--reply", "abcdef", "--stream", "10"});
        line.port.Open();
        QCOMPARE(line.port.Read(0), QByteArray());
        QObject::disconnect(&line.port, &TComPort::RxChar, nullptr, nullptr);
        QSignalSpy rx(&line.port, &TComPort::RxChar);
        QTRY_VERIFY(!rx.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.port.Read(4), QByteArray("abcd"));
        QCOMPARE(line.port.Read(2), QByteArray("ef"));
        QVERIFY(clock.elapsed() < 50);
    }

    void answersAtMatchingSettingsAndGarblesOtherwise()
    {
        TOpenPort line({"--preset", "vorex"});
        line.port.Open();
        line.port.SetParity(prEven);
        line.port.Write("XA/B?\r\n");
        QTRY_COMPARE(line.received, QByteArray("A/B=00123SF"));
        line.received.clear();
        line.port.SetBaudRate(br9600);
        QVERIFY(line.simulator.WaitForLog("settings 9600,?,?,1 mismatch"));
        line.port.Write("XA/B?\r\n");
        QTRY_VERIFY(!line.received.isEmpty());
        QTest::qWait(100);
        QVERIFY(line.received != "A/B=00123SF");
    }

    void simulatorTimesTheConsolesAnswer()
    {
        // asked again and again: what came before the open is not the console's
        TOpenPort line({"--ask", "XA/B?#013#010", "--ask-every", "300", "--expect", "A/B=00123SF"});
        line.port.Open();
        QTRY_VERIFY(line.received.startsWith("XA/B?\r\n"));
        line.port.Write("A/B=00123SF");
        QVERIFY(line.simulator.WaitForLog("answer after"));
        QVERIFY(line.simulator.LogLines("answer after").first().endsWith("expected"));
    }

    void noModemLinesNoEventsNoError()
    {
        TOpenPort line({"--reply", "x", "--stream", "10"});
        line.port.Open();
        QTest::qWait(300);
        QVERIFY(line.chunks > 0);
        QCOMPARE(line.lineEvents, 0);
        QVERIFY(line.errors.isEmpty());
        QVERIFY(line.port.Connected());
    }

    void hangUpReportsOnceClosesAndStaysIdle()
    {
        TOpenPort line({"--reply", "x", "--stream", "10"});
        line.port.Open();
        QTRY_VERIFY(line.chunks > 0);
        line.simulator.HangUp();
        QTRY_COMPARE(line.errors.size(), 1);
        QVERIFY(line.errors.first().contains(line.simulator.Path()));
        QVERIFY(!line.port.Connected());

        const double cpuBefore = ProcessStats::SelfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double cpuShare =
            (ProcessStats::SelfCpuSeconds() - cpuBefore) / (clock.elapsed() / 1000.0);
        QVERIFY2(cpuShare < 0.1, QByteArray::number(cpuShare));
        QCOMPARE(line.errors.size(), 1);
        QVERIFY_THROWS_EXCEPTION(ESerialError, line.port.Write("x"));

        TPtySimulator next({"--preset", "kelda"});
        line.port.SetPort(next.Path());
        line.port.Open();
        QVERIFY(line.port.Connected());
    }

    void hangUpAfterSecondsFromTheSimulator()
    {
        TOpenPort line({"--hangup-after", "1.5"});
        line.port.Open();
        QTRY_COMPARE(line.errors.size(), 1);
        QVERIFY(line.simulator.WaitForExit());
        QVERIFY(line.simulator.WaitForLog("hangup"));
        QTest::qWait(200);
        QCOMPARE(line.errors.size(), 1);
    }

    // A write that meets a broken line is cut short instead of failing on its own: the break
    // is told once, by its report, and a write after it finds the port closed.
    void writeOnAHungUpLineIsCutShortAndTheBreakToldOnce()
    {
        TOpenPort line;
        line.port.Open();
        line.simulator.HangUp();
        QVERIFY(line.simulator.WaitForExit());
        QVERIFY(line.port.Write("abc") < 3);
        QTRY_COMPARE(line.errors.size(), 1);
        QVERIFY(!line.port.Connected());
        QVERIFY_THROWS_EXCEPTION(ESerialError, line.port.Write("abc"));
        QTest::qWait(200);
        QCOMPARE(line.errors.size(), 1);
    }

    // An adapter pulled out while the owner's handler has a box open: the bytes Qt read
    // meanwhile reach the owner, in order, before the report, and the port then is closed
    // and costs nothing. The kernel's hang-up of a pulled adapter is played with TIOCVHANGUP.
    void bytesReadBeforeAPulledAdapterFollowBeforeItsReport()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QByteArray path = ::ptsname(master);
        const int held = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(held >= 0);
        TQtComPort port;
        port.SetPort(path);
        port.Open();
        QByteArrayList events;
        QObject::connect(&port, &TComPort::LineError, &port,
                         [&](const QByteArray &) { events.append("error"); });
        bool hungUp = false;
        QObject::connect(&port, &TComPort::RxChar, &port, [&](int count) {
            events.append(port.Read(count));
            if (events.size() > 1)
                return;
            // a box is open: the line keeps talking, then the adapter is pulled
            QCOMPARE(::write(master, "tail", 4), ssize_t(4));
            QTest::qWait(100);
            hungUp = ::ioctl(held, TIOCVHANGUP) == 0;
            QTest::qWait(200);
        });
        QCOMPARE(::write(master, "head", 4), ssize_t(4));
        QTRY_VERIFY(events.contains("error"));
        if (!hungUp)
            QSKIP("no CAP_SYS_ADMIN: cannot hang the terminal up as the kernel does");
        QCOMPARE(events, (QByteArrayList{"head", "tail", "error"}));
        QVERIFY(!port.Connected());
        const double cpuBefore = ProcessStats::SelfCpuSeconds();
        QTest::qWait(1000);
        QVERIFY(ProcessStats::SelfCpuSeconds() - cpuBefore < 0.1);
        QCOMPARE(events.size(), 3);
        ::close(held);
        ::close(master);
    }

    // A long write to a line that takes nothing would wait out 201 s; its waiter, called once
    // the line has been quiet for a second, gives it up: the write returns then, and what was
    // not sent never comes.
    void stalledWriteGivenUpByItsWaiter()
    {
        TStalledLine line;
        QVERIFY(line.Ready());
        TQtComPort port;
        line.OpenFilled(port);
        QList<qint64> seen;
        port.SetWriteWait([&](const TWriteProgress &progress) {
            seen << progress.total << progress.taken() << progress.finished();
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port.Write(QByteArray(200, 'Z')), 0);
        QVERIFY2(clock.elapsed() >= TComPort::QuietWriteMs - 20,
                 QByteArray::number(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));
        QCOMPARE(seen, (QList<qint64>{200, 0, 0}));
        QVERIFY(!line.Drain().contains('Z'));
        // the next write sends its own bytes only
        QCOMPARE(port.Write("xyz"), 3);
        QCOMPARE(line.Drain(), QByteArray("xyz"));
        port.Close();
    }

    // A pseudo-terminal has no pace of its own: what a write handed over has left at once, and
    // a drain, also on a line whose far end reads nothing, returns without waiting out its
    // bound.
    void drainOnAPseudoTerminal()
    {
        TStalledLine line;
        QVERIFY(line.Ready());
        TQtComPort port;
        port.SetPort(line.Path());
        QVERIFY(port.Drain()); // closed: nothing to wait for
        port.Open();
        QCOMPARE(port.LineMs(1000), 0);
        QCOMPARE(port.Write("abc"), 3);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(port.Drain());
        QVERIFY2(clock.elapsed() < 500, QByteArray::number(clock.elapsed()));
        QCOMPARE(line.Drain(), QByteArray("abc"));
        port.Close();
    }

    void stalledWriteTimesOutAndDiscardsTheRest()
    {
        TStalledLine line;
        QVERIFY(line.Ready());
        TQtComPort port;
        line.OpenFilled(port);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port.Write("ABC"), 0);
        QVERIFY2(clock.elapsed() >= 1300 - 20, QByteArray::number(clock.elapsed()));
        QVERIFY(clock.elapsed() < 3000);
        // drain the far end: the dropped bytes never come
        const QByteArray drained = line.Drain();
        QVERIFY(!drained.isEmpty());
        QVERIFY(!drained.contains("ABC"));
        QCOMPARE(port.Write("xyz"), 3);
        QCOMPARE(line.Drain(), QByteArray("xyz"));
        port.Close();
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], ProbeOption) == 0) {
        QCoreApplication app(argc, argv);
        return ProbeOpen(argv[2], argc == 4 && std::strcmp(argv[3], AsNobodyOption) == 0);
    }
    QCoreApplication app(argc, argv);
    TestQtComPort test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtcomport.moc"
