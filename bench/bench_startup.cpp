// Start-up time of the real program: `ks --port <device>` on a pseudo-terminal of
// ks-scalesim, started again and again on the X display of $DISPLAY (Xvfb: run under
// xvfb-run -a), timed from just before the process is started to the moment its window
// "Skalitor" is mapped, as the X server reports it. Each run is ended with SIGTERM before the
// next begins. The first run, with cold caches, is shown apart.
//
// Goal: under 300 ms to the first shown window.
//
// Usage: xvfb-run -a bench_startup [runs, default 30]

#include "BenchSupport.h"
#include "XMapWatch.h"
#include "support/PtySimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {

constexpr int MapTimeoutMs = 10000;

// Milliseconds from start to the mapped window; negative when it did not come.
double StartOnce(Bench::TXMapWatch &watch, const QByteArray &device)
{
    watch.Drain();
    QProcess ks;
    ks.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    ks.start(QStringLiteral(KS_PROGRAM),
             {QStringLiteral("--port"), QString::fromLocal8Bit(device)});
    const bool shown = watch.WaitForMap("Skalitor", MapTimeoutMs);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ks.terminate();
    if (!ks.waitForFinished(5000))
        ks.kill();
    ks.waitForFinished();
    return shown ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = Bench::Argument(argc, argv, 1, 30, 2);
    Bench::PrintMachine();
    Bench::TXMapWatch watch;
    if (!watch.Ready()) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a\n");
        return 1;
    }
    TPtySimulator simulator;
    if (!Bench::Started(simulator))
        return 1;
    QList<double> times;
    double first = 0;
    for (int run = 0; run < runs; ++run) {
        const double ms = StartOnce(watch, simulator.Path());
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no window within %d ms\n", run + 1, MapTimeoutMs);
            return 1;
        }
        if (run == 0)
            first = ms;
        else
            times << ms;
    }
    const double median = Bench::Quantile(times, 0.5);
    std::printf("start-up to mapped window, ms: first (cold) %.1f; next %lld runs: median %.1f, "
                "p90 %.1f, min %.1f, max %.1f\n",
                first, qint64(times.size()), median, Bench::Quantile(times, 0.9),
                Bench::Quantile(times, 0), Bench::Quantile(times, 1));
    std::printf("median under 300 ms (goal) %s\n", median < 300 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
