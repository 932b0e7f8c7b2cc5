// The console under a continuous stream at 115200 baud: ks-scalesim streams a weight frame of
// 23 bytes every 2 ms (11.5 kB/s, what a 115200-baud line carries at 10 bits per byte) into
// the console window on its pseudo-terminal, as `ks --port <device>` reads it. The frames
// follow each other closer than the packet gap, so the console sees one packet that never
// ends. Every sample period: bytes per second received, CPU of this process (the console; the
// simulator is another process) in percent of one core, resident memory.
//
// Goals: CPU under 5 % of one core; no growth of resident memory after warm-up.
//
// Usage: bench_receive_stream [seconds, default 600] [sample seconds, default 30]

#include "BenchSupport.h"
#include "support/PtySimulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

const char Frame[] = "ST,GS,+00001234.56 kg#013#010"; // 23 bytes on the line
const char FrameEveryMs[] = "2";
constexpr int WarmUpSeconds = 10;

struct TSample {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 bytes = 0;
    qint64 rssKiB = 0;
};

double Percent(const TSample &from, const TSample &to)
{
    return 100.0 * (to.cpuSeconds - from.cpuSeconds) / (to.seconds - from.seconds);
}

double Rate(const TSample &from, const TSample &to)
{
    return double(to.bytes - from.bytes) / (to.seconds - from.seconds);
}

} // namespace

int main(int argc, char **argv)
{
    Bench::UseOffscreenByDefault();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(WarmUpSeconds + 1, atoi(argv[1])) : 600;
    const int sampleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    Bench::PrintMachine();

    TPtySimulator simulator(
        {"--settings", "115200,N,8,1", "--reply", Frame, "--stream", FrameEveryMs});
    if (!Bench::Started(simulator))
        return 1;
    Bench::TConsoleOnDevice console(simulator.Path());
    if (!console.Ready())
        return 1;
    console.Form()->Port()->SetBaudRate(br115200);

    qint64 bytes = 0;
    qint64 chunks = 0;
    QObject::connect(console.Form()->Port(), &TComPort::RxChar, console.Form(), [&](int count) {
        bytes += count;
        ++chunks;
    });
    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        return TSample{double(clock.nsecsElapsed()) / 1e9, Bench::SelfCpuSeconds(), bytes,
                       Bench::RssKiB()};
    };
    Bench::RunEventLoop(WarmUpSeconds * 1000);
    QList<TSample> samples{sample()};
    std::printf("%8s %10s %8s %10s\n", "seconds", "bytes/s", "CPU %", "VmRSS KiB");
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(sampleSeconds * 1000);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        samples.append(sample());
        const TSample &from = samples[samples.size() - 2];
        const TSample &to = samples.last();
        std::printf("%8.0f %10.0f %8.2f %10lld\n", to.seconds, Rate(from, to), Percent(from, to),
                    to.rssKiB);
        std::fflush(stdout);
        if (to.seconds >= seconds)
            loop.quit();
    });
    timer.start();
    loop.exec();

    const TSample &first = samples.first();
    const TSample &last = samples.last();
    qint64 peak = 0;
    for (const TSample &s : samples)
        peak = std::max(peak, s.rssKiB);
    const double cpu = Percent(first, last);
    const qint64 growth = last.rssKiB - first.rssKiB;
    std::printf("%.0f s after %d s of warm-up: %.0f bytes/s in %.1f-byte chunks\n",
                last.seconds - first.seconds, WarmUpSeconds, Rate(first, last),
                double(bytes) / double(std::max<qint64>(chunks, 1)));
    std::printf("CPU %.2f %% of one core (goal: under 5 %%) %s\n", cpu,
                cpu < 5 ? "met" : "NOT MET");
    std::printf("VmRSS %lld KiB after warm-up, %lld KiB at end, peak %lld KiB, growth %lld KiB "
                "(goal: none) %s\n",
                first.rssKiB, last.rssKiB, peak, growth, growth <= 256 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
