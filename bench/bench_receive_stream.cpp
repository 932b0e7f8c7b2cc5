// The console under a continuous stream at 115200 baud, without and with its session record:
// ks-scalesim streams a weight frame of 23 bytes every 2 ms (11.5 kB/s, what a 115200-baud
// line carries at 10 bits per byte) into a console window on its pseudo-terminal, as
// `ks --port <device>` reads it, with the port at 115200. The frames follow each other closer
// than the packet gap, so the console sees one packet that never ends.
//
// Six consoles run side by side, each a process of its own (this program, started again with
// --console) on a simulator of its own: one as `ks --port`, one as `ks --port --log`,
// recording to a file in the temporary folder, and two pairs that tell what reading the frames
// for the status bar's reading costs. In a pair the two consoles take turns, a sample period
// each, at reading the frames (the other runs as `ks --port` would without that reading, as
// --console-unread starts it; SIGUSR1 swaps), so that what sets one process apart from the other,
// its place on the cores or its simulator's phase, falls on the reading and the not reading
// alike. One pair takes the steady frame, which repeats its bytes; the other the stream of a CAS
// scale in motion (22 bytes every 2 ms), whose last digit wobbles, a different frame every time,
// as a loaded scale's does. Every sample period: CPU of each in percent of one core, also of its
// main thread alone (the one the window runs on), and resident memory. At the
// same time three readers take the same stream, each from a simulator of its own, and show what the
// console's steps cost, one on top of the other: stream_reader, a bare poll() and read() loop, what
// the machine charges for the wake-ups alone (the yardstick of the ratio); this program as a Qt
// reader (--qt-reader), an application's event loop that reads the descriptor in a socket
// notifier's slot and drops the bytes; and as a serial-port reader
// (--serial-reader), the same with Qt SerialPort reading into its buffer, the console's port
// without the window. At the end, while the streams still run, this process times the record's call
// on the window's thread, one 23-byte chunk every 2 ms into a record on the same disk.
//
// Goals: CPU under 5 % of one core and at most 2 times stream_reader's, with the record too;
// the record adds at most 20 %; reading the frames at most 5 %, on the steady and on the moving
// weight; no growth of resident memory after warm-up.
//
// Usage: bench_receive_stream [seconds, default 600] [sample seconds, default 30]

#include "BenchSupport.h"
#include "session/SessionRecord.h"
#include "support/PtySimulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char Frame[] = "ST,GS,+00001234.56 kg#013#010"; // 23 bytes on the line
const char FrameEveryMs[] = "2";
// The same line and pace from a scale whose weight moves for the whole run.
const QStringList MovingScale{"--format",         "cas",          "--weight", "1234.56",
                              "--settings",       "115200,N,8,1", "--stream", FrameEveryMs,
                              "--motion-settles", "100000000"};
constexpr int WarmUpSeconds = 10;
constexpr int CallSamples = 5000;

// A process started detached, so that this event loop polls nothing of it; ended with it.
class TDetached {
public:
    TDetached(const QString &program, const QStringList &arguments)
    {
        QProcess::startDetached(program, arguments, QString(), &FPid);
    }
    ~TDetached()
    {
        if (FPid > 0)
            ::kill(pid_t(FPid), SIGTERM);
    }
    TDetached(const TDetached &) = delete;
    TDetached &operator=(const TDetached &) = delete;

    qint64 Pid() const { return FPid; }

private:
    qint64 FPid = 0;
};

// The time all threads of a process have run, to the nanosecond, as the scheduler counts it
// (/proc's CPU times come in 10-ms ticks, too coarse for a difference of a few per cent in
// periods of a few seconds); -1 when the process is gone.
double RunSeconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    qint64 nanoseconds = 0;
    for (const QString &thread : threads) {
        QFile schedstat(tasks.filePath(thread + "/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            nanoseconds += schedstat.readAll().split(' ').first().toLongLong();
    }
    return double(nanoseconds) / 1e9;
}

struct TUse {
    double cpuSeconds = 0;
    double mainCpuSeconds = 0;
    qint64 rssKiB = 0;
    double runSeconds = 0;

    static TUse Of(qint64 pid)
    {
        return {ProcessStats::CpuSeconds(pid), ProcessStats::MainThreadCpuSeconds(pid),
                ProcessStats::ResidentKiB(pid), RunSeconds(pid)};
    }
};

// A pair of consoles that take turns at reading the frames; the first reads in even periods.
using TPair = std::array<TUse, 2>;

struct TSample {
    double seconds = 0;
    TUse plain;
    TUse logged;
    TPair steady;
    TPair moving;
    double readerCpuSeconds = 0;
    double qtReaderCpuSeconds = 0;
    double serialReaderCpuSeconds = 0;
    qint64 recordBytes = 0;
};

double Percent(double fromCpu, double toCpu, const TSample &from, const TSample &to)
{
    return 100.0 * (toCpu - fromCpu) / (to.seconds - from.seconds);
}

// Whether every console still runs.
bool ConsolesRan(const TSample &sample)
{
    for (const TUse *use : {&sample.plain, &sample.logged, &sample.steady[0], &sample.steady[1],
                            &sample.moving[0], &sample.moving[1]})
        if (use->cpuSeconds < 0 || use->runSeconds < 0)
            return false;
    return true;
}

// The CPU of a pair's reading console and of its other one, in percent of one core, over the
// periods from `first` to `last`.
struct TTurns {
    double reading = 0;
    double notReading = 0;
};

TTurns Turns(const QList<TSample> &samples, TPair TSample::*pair, qsizetype first, qsizetype last)
{
    double reading = 0;
    double notReading = 0;
    for (qsizetype period = first; period < last; ++period) {
        const TPair &from = samples[period].*pair;
        const TPair &to = samples[period + 1].*pair;
        const qsizetype reader = period % 2;
        reading += to[reader].runSeconds - from[reader].runSeconds;
        notReading += to[1 - reader].runSeconds - from[1 - reader].runSeconds;
    }
    const double seconds = samples[last].seconds - samples[first].seconds;
    return {100.0 * reading / seconds, 100.0 * notReading / seconds};
}

// The write end of the pipe that SIGUSR1 writes to, read in the console's event loop.
int SwapPipe = -1;

void OnSwapSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SwapPipe, &byte, 1);
}

// The console side: a window on the device, at 115200 baud, until ended.
int RunConsole(int argc, char **argv, bool readFrames)
{
    const QByteArray device = argv[2];
    std::unique_ptr<TRecordWriter> record;
    if (argc > 3)
        record = OpenRecord(QString::fromLocal8Bit(argv[3]));
    Bench::TConsoleOnDevice console(device, std::move(record));
    if (!console.Ready())
        return 1;
    console.Form()->Session()->SetFrameReading(readFrames);
    console.Form()->Port()->SetBaudRate(br115200);
    // SIGUSR1 swaps reading and not reading
    int swap[2];
    if (::pipe2(swap, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    SwapPipe = swap[1];
    struct sigaction action {};
    action.sa_handler = OnSwapSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    QSocketNotifier swapped(swap[0], QSocketNotifier::Read);
    bool reading = readFrames;
    QObject::connect(&swapped, &QSocketNotifier::activated, [&] {
        char byte;
        while (::read(swap[0], &byte, 1) == 1)
            reading = !reading;
        console.Form()->Session()->SetFrameReading(reading);
    });
    return QApplication::exec();
}

// An application's event loop and nothing more: the descriptor opened raw, as stream_reader
// opens it, read in a socket notifier's slot.
int RunQtReader(const char *device)
{
    const int descriptor = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (descriptor < 0 || ::tcgetattr(descriptor, &tio) != 0)
        return 1;
    ::cfmakeraw(&tio);
    if (::tcsetattr(descriptor, TCSANOW, &tio) != 0)
        return 1;
    QSocketNotifier notifier(descriptor, QSocketNotifier::Read);
    char chunk[4096];
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        if (::read(descriptor, chunk, sizeof chunk) <= 0)
            QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}

// The same loop with Qt SerialPort reading into its buffer, as the console's port does.
int RunSerialReader(const char *device)
{
    QSerialPort port(QString::fromLocal8Bit(device));
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(QSerialPort::Baud115200))
        return 1;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { port.readAll(); });
    return QCoreApplication::exec();
}

// The record's call on the window's thread, timed call by call while the disk is busy with
// the other console's record.
void TimeRecordCalls(const QString &path)
{
    const TSystemClock clock;
    TSessionRecord record(OpenRecord(path), clock, nullptr);
    const QByteArray chunk("ST,GS,+00001234.56 kg\r\n");
    QList<double> micros;
    QElapsedTimer timer;
    for (int i = 0; i < CallSamples; ++i) {
        timer.start();
        record.Received(chunk, 2, clock.LocalMsecs());
        micros << double(timer.nsecsElapsed()) / 1e3;
        QThread::usleep(2000);
    }
    std::printf("record call on the window's thread, %d chunks every 2 ms: median %.1f us, "
                "p99 %.1f us, max %.1f us\n",
                CallSamples, Bench::Quantile(micros, 0.5), Bench::Quantile(micros, 0.99),
                Bench::Quantile(micros, 1.0));
}

} // namespace

int main(int argc, char **argv)
{
    Bench::UseOffscreenByDefault();
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--console") == 0)
        return RunConsole(argc, argv, true);
    if (argc > 2 && std::strcmp(argv[1], "--console-unread") == 0)
        return RunConsole(argc, argv, false);
    if (argc > 2 && std::strcmp(argv[1], "--qt-reader") == 0)
        return RunQtReader(argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--serial-reader") == 0)
        return RunSerialReader(argv[2]);
    const int seconds = Bench::Argument(argc, argv, 1, 600, WarmUpSeconds + 1);
    const int sampleSeconds = Bench::Argument(argc, argv, 2, 30, 1);
    Bench::PrintMachine();

    const QStringList scale{"--settings", "115200,N,8,1", "--reply",
                            Frame,        "--stream",     FrameEveryMs};
    const Bench::TSimulatorAside forPlain(scale);
    const Bench::TSimulatorAside forLogged(scale);
    const Bench::TSimulatorAside forSteady(scale);
    const Bench::TSimulatorAside forSteadyOther(scale);
    const Bench::TSimulatorAside forReader(scale);
    const Bench::TSimulatorAside forQtReader(scale);
    const Bench::TSimulatorAside forSerialReader(scale);
    const Bench::TSimulatorAside forMoving(MovingScale);
    const Bench::TSimulatorAside forMovingOther(MovingScale);
    for (const auto *aside : {&forPlain, &forLogged, &forSteady, &forSteadyOther, &forReader,
                              &forQtReader, &forSerialReader, &forMoving, &forMovingOther})
        if (!Bench::Started(aside->Simulator()))
            return 1;
    QTemporaryDir folder;
    const QString recordPath = folder.filePath("stream.log");
    const QString self = QCoreApplication::applicationFilePath();
    const TDetached reader(QStringLiteral(KS_STREAM_READER),
                           {QString::fromLocal8Bit(forReader.Simulator().Path())});
    const TDetached qtReader(
        self, {"--qt-reader", QString::fromLocal8Bit(forQtReader.Simulator().Path())});
    const TDetached serialReader(
        self, {"--serial-reader", QString::fromLocal8Bit(forSerialReader.Simulator().Path())});
    const TDetached plain(self, {"--console", QString::fromLocal8Bit(forPlain.Simulator().Path())});
    const TDetached logged(
        self, {"--console", QString::fromLocal8Bit(forLogged.Simulator().Path()), recordPath});
    const TDetached steady(self,
                           {"--console", QString::fromLocal8Bit(forSteady.Simulator().Path())});
    const TDetached steadyOther(
        self, {"--console-unread", QString::fromLocal8Bit(forSteadyOther.Simulator().Path())});
    const TDetached moving(self,
                           {"--console", QString::fromLocal8Bit(forMoving.Simulator().Path())});
    const TDetached movingOther(
        self, {"--console-unread", QString::fromLocal8Bit(forMovingOther.Simulator().Path())});
    const TDetached *const takingTurns[] = {&steady, &steadyOther, &moving, &movingOther};

    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        return TSample{double(clock.nsecsElapsed()) / 1e9,
                       TUse::Of(plain.Pid()),
                       TUse::Of(logged.Pid()),
                       {TUse::Of(steady.Pid()), TUse::Of(steadyOther.Pid())},
                       {TUse::Of(moving.Pid()), TUse::Of(movingOther.Pid())},
                       ProcessStats::CpuSeconds(reader.Pid()),
                       ProcessStats::CpuSeconds(qtReader.Pid()),
                       ProcessStats::CpuSeconds(serialReader.Pid()),
                       QFileInfo(recordPath).size()};
    };
    Bench::RunEventLoop(WarmUpSeconds * 1000);
    QList<TSample> samples{sample()};
    const TSample start = samples.first();
    if (!ConsolesRan(start) || start.readerCpuSeconds < 0 || start.qtReaderCpuSeconds < 0 ||
        start.serialReaderCpuSeconds < 0) {
        std::fprintf(stderr, "a console or a reader did not run\n");
        return 1;
    }
    std::printf("%8s %9s %9s %9s %9s %9s %9s %9s %9s %9s %11s %11s %10s\n", "seconds", "CPU %",
                "main %", "+log %", "main %", "steady:", "unread %", "moving:", "unread %",
                "reader %", "VmRSS KiB", "+log KiB", "record B/s");
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(sampleSeconds * 1000);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        samples.append(sample());
        const TSample &from = samples[samples.size() - 2];
        const TSample &to = samples.last();
        // the pairs swap for the next period
        for (const TDetached *console : takingTurns)
            ::kill(pid_t(console->Pid()), SIGUSR1);
        const qsizetype period = samples.size() - 2;
        const TTurns steadyTurns = Turns(samples, &TSample::steady, period, period + 1);
        const TTurns movingTurns = Turns(samples, &TSample::moving, period, period + 1);
        std::printf(
            "%8.0f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %11lld %11lld %10.0f\n",
            to.seconds, Percent(from.plain.cpuSeconds, to.plain.cpuSeconds, from, to),
            Percent(from.plain.mainCpuSeconds, to.plain.mainCpuSeconds, from, to),
            Percent(from.logged.cpuSeconds, to.logged.cpuSeconds, from, to),
            Percent(from.logged.mainCpuSeconds, to.logged.mainCpuSeconds, from, to),
            steadyTurns.reading, steadyTurns.notReading, movingTurns.reading,
            movingTurns.notReading, Percent(from.readerCpuSeconds, to.readerCpuSeconds, from, to),
            to.plain.rssKiB, to.logged.rssKiB,
            double(to.recordBytes - from.recordBytes) / (to.seconds - from.seconds));
        std::fflush(stdout);
        if (to.seconds >= seconds || !ConsolesRan(to))
            loop.quit();
    });
    timer.start();
    loop.exec();

    const TSample &last = samples.last();
    if (!ConsolesRan(last)) {
        std::fprintf(stderr, "a console ended during the run\n");
        return 1;
    }
    const double cpu = Percent(start.plain.cpuSeconds, last.plain.cpuSeconds, start, last);
    const double cpuLogged = Percent(start.logged.cpuSeconds, last.logged.cpuSeconds, start, last);
    const double added = 100.0 * (cpuLogged - cpu) / cpu;
    std::printf("%.0f s after %d s of warm-up, each console %s\n", last.seconds - start.seconds,
                WarmUpSeconds, "on its own stream of 11.5 kB/s in 23-byte frames");
    const double bare = Percent(start.readerCpuSeconds, last.readerCpuSeconds, start, last);
    const auto ratio = [&](const char *name, double cpu) {
        std::printf("%-46s %5.2f %% of one core, %4.1f x stream_reader\n", name, cpu, cpu / bare);
    };
    ratio("stream_reader (poll and read)", bare);
    ratio("Qt reader (event loop, notifier, read)",
          Percent(start.qtReaderCpuSeconds, last.qtReaderCpuSeconds, start, last));
    ratio("serial-port reader (the same, Qt SerialPort)",
          Percent(start.serialReaderCpuSeconds, last.serialReaderCpuSeconds, start, last));
    ratio("console without the record", cpu);
    ratio("console with the record", cpuLogged);
    // whole turns only: an even number of periods gives each console of a pair as many periods
    // of reading as of not reading
    const qsizetype periods = (samples.size() - 1) / 2 * 2;
    for (const auto &[name, pair] :
         {std::pair{"steady weight", &TSample::steady}, {"moving weight", &TSample::moving}}) {
        if (periods == 0)
            break;
        const TTurns turns = Turns(samples, pair, 0, periods);
        const double reading = 100.0 * (turns.reading - turns.notReading) / turns.notReading;
        // a burst of the machine's other work lands on one console of a period: the median of
        // the periods' differences does not follow it
        QList<double> differences;
        for (qsizetype period = 0; period < periods; ++period) {
            const TTurns one = Turns(samples, pair, period, period + 1);
            differences << 100.0 * (one.reading - one.notReading) / one.notReading;
        }
        std::printf("reading the frames, %s, %lld periods taking turns: %.2f %% of one core "
                    "against %.2f %% without, %+.1f %%, median of the periods %+.1f %% (goal: at "
                    "most +5 %%): %s\n",
                    name, periods, turns.reading, turns.notReading, reading,
                    Bench::Quantile(differences, 0.5), reading <= 5 ? "met" : "NOT MET");
    }
    std::printf("CPU without the record %.2f %% of one core (main thread %.2f %%), goal under "
                "5 %%: %s; %.1f x stream_reader, goal at most 2: %s\n",
                cpu, Percent(start.plain.mainCpuSeconds, last.plain.mainCpuSeconds, start, last),
                cpu < 5 ? "met" : "NOT MET", cpu / bare, cpu <= 2 * bare ? "met" : "NOT MET");
    std::printf("CPU with the record    %.2f %% of one core (main thread %.2f %%), %+.1f %% "
                "(goal: at most +20 %%): %s; %.1f x stream_reader, goal at most 2: %s\n",
                cpuLogged,
                Percent(start.logged.mainCpuSeconds, last.logged.mainCpuSeconds, start, last),
                added, added <= 20 ? "met" : "NOT MET", cpuLogged / bare,
                cpuLogged <= 2 * bare ? "met" : "NOT MET");
    for (const auto &[name, use] : {std::pair{"without the record", &TSample::plain},
                                    {"with the record   ", &TSample::logged}}) {
        qint64 peak = 0;
        for (const TSample &s : samples)
            peak = std::max(peak, (s.*use).rssKiB);
        const qint64 growth = (last.*use).rssKiB - (start.*use).rssKiB;
        std::printf("VmRSS %s %lld KiB after warm-up, %lld KiB at end, peak %lld KiB, growth "
                    "%lld KiB (goal: none) %s\n",
                    name, (start.*use).rssKiB, (last.*use).rssKiB, peak, growth,
                    growth <= 256 ? "met" : "NOT MET");
    }
    std::printf("record: %lld bytes, %.0f bytes/s\n", last.recordBytes,
                double(last.recordBytes - start.recordBytes) / (last.seconds - start.seconds));
    TimeRecordCalls(folder.filePath("calls.log"));
    Bench::PrintMachine("at end");
    return 0;
}
