// The adapter pulled out and plugged back, again and again: the real program `ks --port LINK
// --log FILE` on a streaming ks-scalesim (a frame every 20 ms) that hangs its terminal up as
// the kernel does for a pulled USB adapter and comes back on a fresh pseudo-terminal behind
// the same link (SIGUSR2). For each cycle:
//  - the CPU of the ks process over the 5 s after the unplug, from /proc (the break's message
//    box stays open meanwhile, as when nobody is at the bench);
//  - the time from the device's return (the moment the benchmark plugs it back) to the first
//    byte read, stamped by the console's record in the same local clock.
//
// Goals: CPU under 0.5 % of one core after an unplug; return to first byte at most 1 s
// (median of the cycles).
//
// Needs CAP_SYS_ADMIN for the hang-up (run as root). The console draws off screen unless
// QT_QPA_PLATFORM says otherwise.
//
// Usage: bench_replug [cycles, default 10]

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
constexpr int AfterUnplugMs = 5000;
constexpr int ReopenTimeoutMs = 10000;

// The stamp of the first chunk received after the `opens`-th open; negative when none yet.
qint64 FirstByteAfterOpen(const QString &path, int opens)
{
    int seen = 0;
    for (const TRecordLine &line : ReadRecordFile(path)) {
        seen += line.event == RecordEvent::Open;
        if (seen == opens && line.event == RecordEvent::Received)
            return line.localMsecs;
    }
    return -1;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = Bench::Argument(argc, argv, 1, 10, 1);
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
    if (!WaitFor([&] { return FirstByteAfterOpen(record, 1) >= 0; }, ReopenTimeoutMs)) {
        std::fprintf(stderr, "the console received nothing\n");
        return 1;
    }
    const TSystemClock clock;
    QList<double> cpuShares;
    QList<double> returns;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        Bench::RunEventLoop(StreamMs);
        const qsizetype unplugs = simulator.LogLines("unplugged").size();
        simulator.TogglePlug();
        if (!WaitFor([&] { return simulator.LogLines("unplugged").size() > unplugs; }, 5000)) {
            std::fprintf(stderr, "the simulator did not unplug: %s\n",
                         simulator.Log().constLast().constData());
            return 1;
        }
        const double cpuBefore = ProcessStats::CpuSeconds(ks.processId());
        Bench::RunEventLoop(AfterUnplugMs);
        const double cpu = ProcessStats::CpuSeconds(ks.processId()) - cpuBefore;
        cpuShares << 100.0 * cpu / (AfterUnplugMs / 1000.0);

        const qint64 back = clock.LocalMsecs();
        simulator.TogglePlug();
        qint64 firstByte = -1;
        if (!WaitFor([&] { return (firstByte = FirstByteAfterOpen(record, cycle + 1)) >= 0; },
                     ReopenTimeoutMs)) {
            std::fprintf(stderr, "cycle %d: not reopened within %d ms\n", cycle, ReopenTimeoutMs);
            return 1;
        }
        returns << double(firstByte - back);
        std::printf("cycle %2d: CPU after the unplug %.3f %% of one core, return to first byte "
                    "%lld ms\n",
                    cycle, cpuShares.last(), firstByte - back);
    }
    ks.terminate();
    ks.waitForFinished();
    const double cpuMedian = Bench::Quantile(cpuShares, 0.5);
    const double returnMedian = Bench::Quantile(returns, 0.5);
    std::printf("CPU in the %d s after an unplug: median %.3f %%, max %.3f %% of one core\n",
                AfterUnplugMs / 1000, cpuMedian, Bench::Quantile(cpuShares, 1));
    std::printf("device back to first byte read: median %.0f ms, max %.0f ms (%d replugs)\n",
                returnMedian, Bench::Quantile(returns, 1), cycles);
    std::printf("CPU under 0.5 %% of one core (goal) %s\n",
                Bench::Quantile(cpuShares, 1) < 0.5 ? "met" : "NOT MET");
    std::printf("return to first byte at most 1 s, median (goal) %s\n",
                returnMedian <= 1000 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
