// Receive throughput of the Qt serial port object from a pseudo-terminal, side by side with a
// plain read() loop on the same kind of pseudo-terminal, which is the limit. Both read what
// ks-scalesim --flood sends at full speed. CPU is this process's own (user + system).
//
// The two take turns for several rounds and the best round of each counts, so that the load of
// a shared machine hits both alike.
//
// Usage: bench_serial_receive [seconds per round, default 2] [rounds, default 3]

#include "BenchSupport.h"
#include "platform/QtComPort.h"
#include "support/PtySimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TResult {
    qint64 bytes = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 chunks = 0;
};

class TMeasure {
public:
    TMeasure() : FCpu(ProcessStats::SelfCpuSeconds()) { FClock.start(); }
    TResult Stop(qint64 bytes, qint64 chunks) const
    {
        return {bytes, double(FClock.nsecsElapsed()) / 1e9, ProcessStats::SelfCpuSeconds() - FCpu,
                chunks};
    }

private:
    QElapsedTimer FClock;
    double FCpu;
};

TResult ReadThroughQt(const QByteArray &path, int seconds)
{
    TQtComPort port({path});
    port.SetPort(path);
    port.SetBaudRate(br115200);
    qint64 bytes = 0, chunks = 0;
    QObject::connect(&port, &TComPort::RxChar, &port, [&](int count) {
        bytes += port.Read(count).size();
        ++chunks;
    });
    port.Open();
    TMeasure measure;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const TResult result = measure.Stop(bytes, chunks);
    port.Close();
    return result;
}

TResult ReadPlain(const QByteArray &path, int seconds)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return {};
    termios tio{};
    tcgetattr(descriptor, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    tcsetattr(descriptor, TCSANOW, &tio);
    static char buffer[65536];
    qint64 bytes = 0, chunks = 0;
    TMeasure measure;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        pollfd fd{descriptor, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            bytes += got;
            ++chunks;
        }
    }
    const TResult result = measure.Stop(bytes, chunks);
    ::close(descriptor);
    return result;
}

double Rate(const TResult &result)
{
    return result.seconds > 0 ? double(result.bytes) / result.seconds : 0;
}

TResult Best(const TResult &a, const TResult &b)
{
    return Rate(b) > Rate(a) ? b : a;
}

void Print(const char *name, const TResult &result)
{
    const double mb = double(result.bytes) / 1e6;
    std::printf("%-18s %10.1f MB/s %12.1f ms CPU/MB %10.0f B/chunk %8.1f MB in %.1f s\n", name,
                mb / result.seconds, mb > 0 ? result.cpuSeconds * 1e3 / mb : 0.0,
                result.chunks ? double(result.bytes) / double(result.chunks) : 0.0, mb,
                result.seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = Bench::Argument(argc, argv, 1, 2, 1);
    const int rounds = Bench::Argument(argc, argv, 2, 3, 1);
    TPtySimulator forQt({"--flood"});
    TPtySimulator forPlain({"--flood"});
    if (!Bench::Started(forQt) || !Bench::Started(forPlain))
        return 1;
    TResult qt, plain;
    for (int round = 0; round < rounds; ++round) {
        qt = Best(qt, ReadThroughQt(forQt.Path(), seconds));
        plain = Best(plain, ReadPlain(forPlain.Path(), seconds));
    }
    Print("TQtComPort", qt);
    Print("read() loop", plain);
    std::printf("TQtComPort reaches %.0f%% of the read() loop (goal: at least 50%%)\n",
                100.0 * Rate(qt) / std::max(Rate(plain), 1e-9));
    return 0;
}
