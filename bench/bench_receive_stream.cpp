// The console under a continuous stream at 115200 baud: ks-scalesim streams a weight frame of
// 23 bytes every 2 ms (11.5 kB/s, what a 115200-baud line carries at 10 bits per byte) into
// the console window on its pseudo-terminal, as `ks --port <device>` reads it. The frames
// follow each other closer than the packet gap, so the console sees one packet that never
// ends. Every sample period: bytes per second received, CPU of this process (the console; the
// simulator is another process) in percent of one core, resident memory. At the same time
// stream_reader, a bare poll() and read() loop, takes the same stream from a second simulator:
// its CPU in the same periods is the yardstick of what the machine charges for the wake-ups
// alone.
//
// Goals: CPU under 5 % of one core; no growth of resident memory after warm-up.
//
// Usage: bench_receive_stream [seconds, default 600] [sample seconds, default 30]

#include "BenchSupport.h"
#include "support/PtySimulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <csignal>

namespace {

const char Frame[] = "ST,GS,+00001234.56 kg#013#010"; // 23 bytes on the line
const char FrameEveryMs[] = "2";
constexpr int WarmUpSeconds = 10;

struct TSample {
    double seconds = 0;
    double cpuSeconds = 0;
    double readerCpuSeconds = 0;
    qint64 bytes = 0;
    qint64 rssKiB = 0;
};

double Percent(const TSample &from, const TSample &to)
{
    return 100.0 * (to.cpuSeconds - from.cpuSeconds) / (to.seconds - from.seconds);
}

double ReaderPercent(const TSample &from, const TSample &to)
{
    return 100.0 * (to.readerCpuSeconds - from.readerCpuSeconds) / (to.seconds - from.seconds);
}

// The yardstick, started detached so that this event loop polls nothing of it.
class TStreamReader {
public:
    explicit TStreamReader(const QByteArray &device)
    {
        QProcess::startDetached(QStringLiteral(KS_STREAM_READER), {QString::fromLocal8Bit(device)},
                                QString(), &FPid);
    }
    ~TStreamReader()
    {
        if (FPid > 0)
            ::kill(pid_t(FPid), SIGTERM);
    }
    TStreamReader(const TStreamReader &) = delete;
    TStreamReader &operator=(const TStreamReader &) = delete;

    double CpuSeconds() const { return ProcessStats::CpuSeconds(FPid); }

private:
    qint64 FPid = 0;
};

double Rate(const TSample &from, const TSample &to)
{
    return double(to.bytes - from.bytes) / (to.seconds - from.seconds);
}

} // namespace

int main(int argc, char **argv)
{
    Bench::UseOffscreenByDefault();
    QApplication app(argc, argv);
    const int seconds = Bench::Argument(argc, argv, 1, 600, WarmUpSeconds + 1);
    const int sampleSeconds = Bench::Argument(argc, argv, 2, 30, 1);
    Bench::PrintMachine();

    const QStringList scale{"--settings", "115200,N,8,1", "--reply",
                            Frame,        "--stream",     FrameEveryMs};
    const Bench::TSimulatorAside aside(scale);
    const Bench::TSimulatorAside asideForReader(scale);
    if (!Bench::Started(aside.Simulator()) || !Bench::Started(asideForReader.Simulator()))
        return 1;
    const TStreamReader reader(asideForReader.Simulator().Path());
    Bench::TConsoleOnDevice console(aside.Simulator().Path());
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
        return TSample{double(clock.nsecsElapsed()) / 1e9, ProcessStats::SelfCpuSeconds(),
                       reader.CpuSeconds(), bytes, ProcessStats::ResidentKiB()};
    };
    Bench::RunEventLoop(WarmUpSeconds * 1000);
    QList<TSample> samples{sample()};
    if (samples.first().readerCpuSeconds < 0) {
        std::fprintf(stderr, "%s did not run\n", KS_STREAM_READER);
        return 1;
    }
    std::printf("%8s %10s %8s %10s %10s\n", "seconds", "bytes/s", "CPU %", "reader %", "VmRSS KiB");
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(sampleSeconds * 1000);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        samples.append(sample());
        const TSample &from = samples[samples.size() - 2];
        const TSample &to = samples.last();
        std::printf("%8.0f %10.0f %8.2f %10.2f %10lld\n", to.seconds, Rate(from, to),
                    Percent(from, to), ReaderPercent(from, to), to.rssKiB);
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
    std::printf("CPU %.2f %% of one core (goal: under 5 %%) %s; stream_reader %.2f %%\n", cpu,
                cpu < 5 ? "met" : "NOT MET", ReaderPercent(first, last));
    std::printf("VmRSS %lld KiB after warm-up, %lld KiB at end, peak %lld KiB, growth %lld KiB "
                "(goal: none) %s\n",
                first.rssKiB, last.rssKiB, peak, growth, growth <= 256 ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
