// The console's receive path under one packet that never ends: ks-scalesim --flood writes as
// fast as its pseudo-terminal takes it, the console window reads it through TQtComPort, as
// `ks --port <device>` does, and shows every byte. For each megabyte: the time it took, the
// CPU of this process and the resident memory at its end.
//
// Goals: the last megabyte at least 0.8 times as fast as the first; resident memory flat
// after warm-up.
//
// Usage: bench_receive_flood [megabytes, default 20]

#include "BenchSupport.h"
#include "support/PtySimulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr qint64 MegaByte = 1000 * 1000;
constexpr int TimeoutSeconds = 600;

struct TMark {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 rssKiB = 0;
};

} // namespace

int main(int argc, char **argv)
{
    Bench::UseOffscreenByDefault();
    QApplication app(argc, argv);
    const int megabytes = Bench::Argument(argc, argv, 1, 20, 2);
    Bench::PrintMachine();

    const Bench::TSimulatorAside aside({"--flood"});
    if (!Bench::Started(aside.Simulator()))
        return 1;
    Bench::TConsoleOnDevice console(aside.Simulator().Path());
    if (!console.Ready())
        return 1;

    QList<TMark> marks;
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 bytes = 0;
    qint64 chunks = 0;
    const auto mark = [&] {
        marks.append({double(clock.nsecsElapsed()) / 1e9, ProcessStats::SelfCpuSeconds(),
                      ProcessStats::ResidentKiB()});
    };
    // Connected after the window's own handler, so the chunk has been shown when this runs.
    QObject::connect(console.Form()->Port(), &TComPort::RxChar, &loop, [&](int count) {
        if (marks.isEmpty()) {
            clock.start();
            mark();
        }
        bytes += count;
        ++chunks;
        while (bytes >= qint64(marks.size()) * MegaByte && marks.size() <= megabytes)
            mark();
        if (marks.size() > megabytes)
            loop.quit();
    });
    QTimer::singleShot(TimeoutSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (marks.size() <= megabytes) {
        std::fprintf(stderr, "only %lld bytes in %d s\n", bytes, TimeoutSeconds);
        return 1;
    }

    std::printf("%4s %9s %9s %11s %10s\n", "MB", "seconds", "MB/s", "CPU ms/MB", "VmRSS KiB");
    for (int i = 1; i < marks.size(); ++i) {
        const double seconds = marks[i].seconds - marks[i - 1].seconds;
        std::printf("%4d %9.3f %9.2f %11.1f %10lld\n", i, seconds, 1.0 / seconds,
                    (marks[i].cpuSeconds - marks[i - 1].cpuSeconds) * 1e3, marks[i].rssKiB);
    }
    const auto rate = [&](int i) { return 1.0 / (marks[i].seconds - marks[i - 1].seconds); };
    const double ratio = rate(megabytes) / rate(1);
    // Warm-up: the pane fills to its line limit and the allocator settles in the first
    // megabytes; from the middle of the run on, memory must not move.
    const int settled = megabytes / 2;
    const qint64 growth = marks[megabytes].rssKiB - marks[settled].rssKiB;
    std::printf("total %.1f MB in %.2f s (%.2f MB/s), %.0f bytes per chunk\n", double(bytes) / 1e6,
                marks[megabytes].seconds, double(megabytes) / marks[megabytes].seconds,
                double(bytes) / double(chunks));
    std::printf("last MB / first MB throughput: %.2f (goal: at least 0.80) %s\n", ratio,
                ratio >= 0.8 ? "met" : "NOT MET");
    std::printf("VmRSS after MB %d: %lld KiB, after MB %d: %lld KiB, growth %lld KiB "
                "(goal: flat) %s\n",
                settled, marks[settled].rssKiB, megabytes, marks[megabytes].rssKiB, growth,
                growth <= 256 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
