// CPU of the real program while it waits: `ks --port <device>` with the port open on a
// pseudo-terminal of ks-scalesim (a scale that sends nothing unasked), on the X display of
// $DISPLAY (Xvfb: run under xvfb-run -a). After its window is mapped and a short settling
// time, the user and system time of the ks process is read from /proc/<pid>/stat at the start
// and at the end of the idle period.
//
// Goal: under 1 % of one core.
//
// Usage: xvfb-run -a bench_idle [seconds, default 30]

#include "BenchSupport.h"
#include "XMapWatch.h"
#include "support/PtySimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {

constexpr int MapTimeoutMs = 10000;
constexpr int SettleMs = 2000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = Bench::Argument(argc, argv, 1, 30, 1);
    Bench::PrintMachine();
    Bench::TXMapWatch watch;
    if (!watch.Ready()) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a\n");
        return 1;
    }
    TPtySimulator simulator;
    if (!Bench::Started(simulator))
        return 1;
    QProcess ks;
    ks.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ks.start(QStringLiteral(KS_PROGRAM),
             {QStringLiteral("--port"), QString::fromLocal8Bit(simulator.Path())});
    if (!watch.WaitForMap("Skalitor", MapTimeoutMs)) {
        std::fprintf(stderr, "no window within %d ms\n", MapTimeoutMs);
        return 1;
    }
    Bench::RunEventLoop(SettleMs);
    const qint64 pid = ks.processId();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = ProcessStats::CpuSeconds(pid);
    Bench::RunEventLoop(seconds * 1000);
    const double cpuEnd = ProcessStats::CpuSeconds(pid);
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const qint64 rss = ProcessStats::ResidentKiB(pid);
    ks.terminate();
    ks.waitForFinished();
    if (cpuStart < 0 || cpuEnd < 0) {
        std::fprintf(stderr, "ks ended during the idle period\n");
        return 1;
    }
    const double percent = 100.0 * (cpuEnd - cpuStart) / wall;
    std::printf("ks idle with its port open for %.1f s: CPU %.3f s = %.2f %% of one core, "
                "VmRSS %lld KiB\n",
                wall, cpuEnd - cpuStart, percent, rss);
    std::printf("under 1 %% of one core (goal) %s\n", percent < 1 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
