// The adapter pulled out and plugged back, again and again: the real program `ks --port LINK
// --log FILE` on a streaming ks-scalesim (a frame every 20 ms) that hangs its terminal up as
// the kernel does for a pulled USB adapter and comes back on a fresh pseudo-terminal behind
// the same link (SIGUSR2). For each cycle:
//  - the CPU of the ks process from /proc: over the first second after the unplug (the break
//    recorded, its message box drawn) and over the 5 s after that, while it waits for the
//    device (the box stays open, as when nobody is at the bench);
//  - the time from the device's return (the moment the benchmark plugs it back) to the
//    console's open and to the first byte read, both stamped by the console's record in the
//    same local clock. The first byte waits for the scale's next frame after the open: up to
//    the stream's 20 ms.
//
// Goals: device back to first byte read median at most 100 ms and worst at most 300 ms; CPU
// while waiting 0.0 % of one core (not one tick of /proc's 10-ms clock in 5 s).
//
// Needs CAP_SYS_ADMIN for the hang-up (run as root). The console draws off screen unless
// QT_QPA_PLATFORM says otherwise.
//
// Usage: bench_replug [cycles, default 20]

#include "BenchSupport.h"
#include "platform/Clock.h"
#include "support/ProcessStats.h"
#include "support/PtySimulator.h"
#include "support/RecordLines.h"
#include "text/RecordFormat.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int StreamMs = 1000;
constexpr int BreakToldMs = 1000;
constexpr int WaitingMs = 5000;
constexpr int ReopenTimeoutMs = 10000;

// When the console opened the line for the `opens`-th time, and received its first chunk
// after that open; negative while not yet.
struct TReopen {
    qint64 openedAt = -1;
    qint64 firstByteAt = -1;
};

TReopen ReopenOf(const QString &path, int opens)
{
    TReopen reopen;
    int seen = 0;
    for (const TRecordLine &line : ReadRecordFile(path)) {
        seen += line.event == RecordEvent::Open;
        if (seen != opens)
            continue;
        if (line.event == RecordEvent::Open)
            reopen.openedAt = line.localMsecs;
        if (line.event == RecordEvent::Received) {
            reopen.firstByteAt = line.localMsecs;
            break;
        }
    }
    return reopen;
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        Bench::RunEventLoop(5);
    }
    return true;
}

// Percent of one core that the process used over the next `ms` milliseconds.
double CpuPercentOver(qint64 pid, int ms)
{
    const double before = ProcessStats::CpuSeconds(pid);
    Bench::RunEventLoop(ms);
    return 100.0 * (ProcessStats::CpuSeconds(pid) - before) / (ms / 1000.0);
}

const char *Met(bool met)
{
    return met ? "met" : "NOT MET";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = Bench::Argument(argc, argv, 1, 20, 1);
    Bench::PrintMachine();
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-Vorex-if00");
    const QString record = dir.filePath("bench.log");
    TPtySimulator simulator(
        {"--preset", "vorex", "--stream", "20", "--unplug-after", "3600", "--link", link});
    if (!Bench::Started(simulator)) {
        std::fprintf(stderr, "(the unplug needs CAP_SYS_ADMIN: run as root)\n");
        return 1;
    }
    QProcess ks;
    ks.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ks.setProcessEnvironment(environment);
    ks.start(QStringLiteral(KS_PROGRAM), {"--port", link, "--log", record});
    if (!WaitFor([&] { return ReopenOf(record, 1).firstByteAt >= 0; }, ReopenTimeoutMs)) {
        std::fprintf(stderr, "the console received nothing\n");
        return 1;
    }
    const TSystemClock clock;
    QList<double> breakCpu;
    QList<double> waitingCpu;
    QList<double> opens;
    QList<double> firstBytes;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        Bench::RunEventLoop(StreamMs);
        const qsizetype unplugs = simulator.LogLines("unplugged").size();
        simulator.TogglePlug();
        if (!WaitFor([&] { return simulator.LogLines("unplugged").size() > unplugs; }, 5000)) {
            std::fprintf(stderr, "the simulator did not unplug: %s\n",
                         simulator.Log().constLast().constData());
            return 1;
        }
        breakCpu << CpuPercentOver(ks.processId(), BreakToldMs);
        waitingCpu << CpuPercentOver(ks.processId(), WaitingMs);

        const qint64 back = clock.LocalMsecs();
        simulator.TogglePlug();
        TReopen reopen;
        if (!WaitFor([&] { return (reopen = ReopenOf(record, cycle + 1)).firstByteAt >= 0; },
                     ReopenTimeoutMs)) {
            std::fprintf(stderr, "cycle %d: not reopened within %d ms\n", cycle, ReopenTimeoutMs);
            return 1;
        }
        opens << double(reopen.openedAt - back);
        firstBytes << double(reopen.firstByteAt - back);
        std::printf("cycle %2d: CPU %.1f %% in the first second after the unplug, %.1f %% while "
                    "waiting; device back to open %lld ms, to first byte %lld ms\n",
                    cycle, breakCpu.last(), waitingCpu.last(), reopen.openedAt - back,
                    reopen.firstByteAt - back);
    }
    ks.terminate();
    ks.waitForFinished();
    const double median = Bench::Quantile(firstBytes, 0.5);
    const double worst = Bench::Quantile(firstBytes, 1);
    const double waitingWorst = Bench::Quantile(waitingCpu, 1);
    std::printf(
        "CPU in the first second after an unplug: median %.1f %%, max %.1f %% of one core\n",
        Bench::Quantile(breakCpu, 0.5), Bench::Quantile(breakCpu, 1));
    std::printf("CPU while waiting (%d s each): median %.1f %%, max %.1f %% of one core\n",
                WaitingMs / 1000, Bench::Quantile(waitingCpu, 0.5), waitingWorst);
    std::printf("device back to open: median %.0f ms, max %.0f ms\n", Bench::Quantile(opens, 0.5),
                Bench::Quantile(opens, 1));
    std::printf("device back to first byte read: median %.0f ms, max %.0f ms (%d replugs)\n",
                median, worst, cycles);
    std::printf("first byte median at most 100 ms (goal) %s\n", Met(median <= 100));
    std::printf("first byte worst at most 300 ms (goal) %s\n", Met(worst <= 300));
    std::printf("CPU while waiting 0.0 %% (goal) %s\n", Met(waitingWorst == 0));
    Bench::PrintMachine("at end");
    return 0;
}
