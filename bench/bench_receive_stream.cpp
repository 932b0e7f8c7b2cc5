// The console under a continuous stream at 115200 baud, without and with its session record:
// ks-scalesim streams a weight frame of 23 bytes every 2 ms (11.5 kB/s, what a 115200-baud
// line carries at 10 bits per byte) into a console window on its pseudo-terminal, as
// `ks --port <device>` reads it, with the port at 115200. The frames follow each other closer
// than the packet gap, so the console sees one packet that never ends.
//
// Five consoles run side by side, each a process of its own (this program, started again with
// --console) on a simulator of its own: one as `ks --port`, one as `ks --port --log`,
// recording to a file in the temporary folder, and one as `ks --port` that does not read the
// frames for the status bar's reading (--console-unread), to tell what that reading costs. That
// steady frame repeats its bytes; a loaded scale in motion wobbles its last digit and sends a
// different frame every time, so two more consoles, reading and not reading, take the stream of
// a CAS scale in motion (22 bytes every 2 ms). Every sample period: CPU of each in percent of one
// core, also of its main thread alone (the one the window runs on), and resident memory. At the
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

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <tuple>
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

struct TUse {
    double cpuSeconds = 0;
    double mainCpuSeconds = 0;
    qint64 rssKiB = 0;

    static TUse Of(qint64 pid)
    {
        return {ProcessStats::CpuSeconds(pid), ProcessStats::MainThreadCpuSeconds(pid),
                ProcessStats::ResidentKiB(pid)};
    }
};

struct TSample {
    double seconds = 0;
    TUse plain;
    TUse logged;
    TUse unread;
    TUse moving;
    TUse movingUnread;
    double readerCpuSeconds = 0;
    double qtReaderCpuSeconds = 0;
    double serialReaderCpuSeconds = 0;
    qint64 recordBytes = 0;
};

double Percent(double fromCpu, double toCpu, const TSample &from, const TSample &to)
{
    return 100.0 * (toCpu - fromCpu) / (to.seconds - from.seconds);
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
    const Bench::TSimulatorAside forUnread(scale);
    const Bench::TSimulatorAside forReader(scale);
    const Bench::TSimulatorAside forQtReader(scale);
    const Bench::TSimulatorAside forSerialReader(scale);
    const Bench::TSimulatorAside forMoving(MovingScale);
    const Bench::TSimulatorAside forMovingUnread(MovingScale);
    for (const auto *aside : {&forPlain, &forLogged, &forUnread, &forReader, &forQtReader,
                              &forSerialReader, &forMoving, &forMovingUnread})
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
    const TDetached unread(
        self, {"--console-unread", QString::fromLocal8Bit(forUnread.Simulator().Path())});
    const TDetached moving(self,
                           {"--console", QString::fromLocal8Bit(forMoving.Simulator().Path())});
    const TDetached movingUnread(
        self, {"--console-unread", QString::fromLocal8Bit(forMovingUnread.Simulator().Path())});

    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        return TSample{double(clock.nsecsElapsed()) / 1e9,
                       TUse::Of(plain.Pid()),
                       TUse::Of(logged.Pid()),
                       TUse::Of(unread.Pid()),
                       TUse::Of(moving.Pid()),
                       TUse::Of(movingUnread.Pid()),
                       ProcessStats::CpuSeconds(reader.Pid()),
                       ProcessStats::CpuSeconds(qtReader.Pid()),
                       ProcessStats::CpuSeconds(serialReader.Pid()),
                       QFileInfo(recordPath).size()};
    };
    Bench::RunEventLoop(WarmUpSeconds * 1000);
    QList<TSample> samples{sample()};
    const TSample start = samples.first();
    if (start.plain.cpuSeconds < 0 || start.logged.cpuSeconds < 0 || start.unread.cpuSeconds < 0 ||
        start.moving.cpuSeconds < 0 || start.movingUnread.cpuSeconds < 0 ||
        start.readerCpuSeconds < 0 || start.qtReaderCpuSeconds < 0 ||
        start.serialReaderCpuSeconds < 0) {
        std::fprintf(stderr, "a console or a reader did not run\n");
        return 1;
    }
    std::printf("%8s %9s %9s %9s %9s %9s %9s %9s %9s %11s %11s %10s\n", "seconds", "CPU %",
                "main %", "+log %", "main %", "unread %", "moving %", "unread %", "reader %",
                "VmRSS KiB", "+log KiB", "record B/s");
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(sampleSeconds * 1000);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        samples.append(sample());
        const TSample &from = samples[samples.size() - 2];
        const TSample &to = samples.last();
        std::printf("%8.0f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %11lld %11lld %10.0f\n",
                    to.seconds, Percent(from.plain.cpuSeconds, to.plain.cpuSeconds, from, to),
                    Percent(from.plain.mainCpuSeconds, to.plain.mainCpuSeconds, from, to),
                    Percent(from.logged.cpuSeconds, to.logged.cpuSeconds, from, to),
                    Percent(from.logged.mainCpuSeconds, to.logged.mainCpuSeconds, from, to),
                    Percent(from.unread.cpuSeconds, to.unread.cpuSeconds, from, to),
                    Percent(from.moving.cpuSeconds, to.moving.cpuSeconds, from, to),
                    Percent(from.movingUnread.cpuSeconds, to.movingUnread.cpuSeconds, from, to),
                    Percent(from.readerCpuSeconds, to.readerCpuSeconds, from, to), to.plain.rssKiB,
                    to.logged.rssKiB,
                    double(to.recordBytes - from.recordBytes) / (to.seconds - from.seconds));
        std::fflush(stdout);
        if (to.seconds >= seconds || to.plain.cpuSeconds < 0 || to.logged.cpuSeconds < 0 ||
            to.unread.cpuSeconds < 0 || to.moving.cpuSeconds < 0 || to.movingUnread.cpuSeconds < 0)
            loop.quit();
    });
    timer.start();
    loop.exec();

    const TSample &last = samples.last();
    if (last.plain.cpuSeconds < 0 || last.logged.cpuSeconds < 0 || last.unread.cpuSeconds < 0 ||
        last.moving.cpuSeconds < 0 || last.movingUnread.cpuSeconds < 0) {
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
    const auto cpuOf = [&](TUse TSample::*use) {
        return Percent((start.*use).cpuSeconds, (last.*use).cpuSeconds, start, last);
    };
    ratio("console not reading the frames", cpuOf(&TSample::unread));
    ratio("console on the moving weight", cpuOf(&TSample::moving));
    ratio("the same not reading the frames", cpuOf(&TSample::movingUnread));
    for (const auto &[name, read, unread] :
         {std::tuple{"steady weight", &TSample::plain, &TSample::unread},
          {"moving weight", &TSample::moving, &TSample::movingUnread}}) {
        const double reading = 100.0 * (cpuOf(read) - cpuOf(unread)) / cpuOf(unread);
        std::printf("reading the frames, %s: %.2f %% of one core against %.2f %% without, "
                    "%+.1f %% (goal: at most +5 %%): %s\n",
                    name, cpuOf(read), cpuOf(unread), reading, reading <= 5 ? "met" : "NOT MET");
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
