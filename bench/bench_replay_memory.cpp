// ks-scalesim --replay of a day's stream: the simulator's memory stays flat however long the
// record is.
//
// The benchmark writes a record of about 1 GB to a temporary folder: one session on
// /dev/ttyUSB0 at 9600,N,8,1 whose scale streams an 11-byte frame and its CR LF every 4 ms from
// 00:00 (about 20 million lines, 22.7 hours), with three queries, each answered: after the
// first minute, in the middle, and 10 s before the end. It starts `ks-scalesim --replay` on it
// and plays the console: it opens the pseudo-terminal and takes the stream for a stretch at the
// start, sends the middle query (the replay reads ahead to it, half the record on, and goes on
// from there), takes the stream for a stretch, sends the last query, and takes the stream to
// the record's end. It prints the simulator's resident memory (VmRSS) after its first pass over
// the record and after each stretch, its peak (VmHWM), how long the first pass and each read
// ahead took, and the simulator's CPU while it streams. The record is deleted at the end.
//
// Goals: resident memory under 64 MB everywhere, peak included; flat (within 1 MB) from the
// first stretch to the end.
//
// Usage: bench_replay_memory [megabytes of record, default 1000] [seconds per stretch, default 10]

#include "BenchSupport.h"
#include "support/ProcessStats.h"
#include "support/PtySimulator.h"
#include "text/RecordFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr qint64 MegaByte = 1000 * 1000;
constexpr qint64 Day = 19849; // 2024-05-06, in days since 1970-01-01
constexpr qint64 MsecsPerDay = 86400000;
constexpr int FrameEveryMs = 4;
constexpr qint64 FramesBeforeFirstQuery = 60000 / FrameEveryMs;
constexpr qint64 FramesAfterLastQuery = 10000 / FrameEveryMs;
constexpr qint64 WriteBlock = 1 << 20;
constexpr int StartTimeoutMs = 600000;
constexpr int ReadAheadTimeoutMs = 600000;
constexpr qint64 GoalKiB = 64 * 1024;
constexpr qint64 FlatKiB = 1024;

const QByteArray Frame = "A/B=00123SF\r\n";
const QByteArray Queries[] = {"Q1\r", "Q2\r", "Q3\r"};

TRecordLine Event(qint64 msecs, qint64 gap, const char *event, const QByteArray &data)
{
    TRecordLine line;
    line.localMsecs = Day * MsecsPerDay + msecs;
    line.gapMsecs = gap;
    line.event = event;
    line.data = data;
    return line;
}

struct TRecord {
    qint64 bytes = 0;
    qint64 lines = 0;
    qint64 queryLines[std::size(Queries)] = {};
};

// Writes the record in the record's own format; false when the disk refuses it.
bool WriteRecord(const QString &path, qint64 target, TRecord &record)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = RecordHeader() + '\n';
    AppendRecordLine(text, Event(0, 0, RecordEvent::Zone, FormatUtcOffset(2 * 3600000)));
    AppendRecordLine(text, Event(0, 0, RecordEvent::Open, "/dev/ttyUSB0 9600,N,8,1"));
    record.lines = 3;
    const qint64 lineBytes = FormatRecordLine(Event(0, FrameEveryMs, "rx", Frame)).size() + 1;
    const qint64 frames = target / lineBytes;
    const qint64 queryAt[std::size(Queries)] = {FramesBeforeFirstQuery, frames / 2,
                                                frames - FramesAfterLastQuery};
    size_t query = 0;
    for (qint64 frame = 1; frame <= frames; ++frame) {
        const qint64 msecs = frame * FrameEveryMs;
        if (query < std::size(Queries) && frame == queryAt[query]) {
            AppendRecordLine(text, Event(msecs, FrameEveryMs, RecordEvent::Sent, Queries[query]));
            AppendRecordLine(text, Event(msecs + 1, 1, RecordEvent::Received,
                                         "A/B=0000" + QByteArray::number(query + 1) + "SF\r\n"));
            record.queryLines[query++] = record.lines + 1;
            record.lines += 2;
        }
        AppendRecordLine(text, Event(msecs, FrameEveryMs, RecordEvent::Received, Frame));
        ++record.lines;
        if (text.size() >= WriteBlock) {
            if (file.write(text) != text.size())
                return false;
            record.bytes += text.size();
            text.resize(0);
        }
    }
    AppendRecordLine(text, Event(frames * FrameEveryMs + 1, 1, RecordEvent::End, QByteArray()));
    ++record.lines;
    record.bytes += text.size();
    return file.write(text) == text.size() && file.flush();
}

// The console's end of the pseudo-terminal, opened raw.
class TConsoleLine {
public:
    explicit TConsoleLine(const QByteArray &path)
        : FLine(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios raw{};
        ::tcgetattr(FLine, &raw);
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, B9600);
        ::tcsetattr(FLine, TCSANOW, &raw);
    }
    ~TConsoleLine()
    {
        if (FLine >= 0)
            ::close(FLine);
    }
    TConsoleLine(const TConsoleLine &) = delete;
    TConsoleLine &operator=(const TConsoleLine &) = delete;

    bool Opened() const { return FLine >= 0; }
    // Reads for `msecs` or until `done` says so; the bytes read.
    qint64 Take(int msecs, const std::function<bool()> &done = {})
    {
        QElapsedTimer clock;
        clock.start();
        qint64 bytes = 0;
        char buffer[65536];
        while (clock.elapsed() < msecs && !(done && done())) {
            pollfd line{FLine, POLLIN, 0};
            if (::poll(&line, 1, 50) <= 0)
                continue;
            const ssize_t got = ::read(FLine, buffer, sizeof buffer);
            bytes += got > 0 ? got : 0;
        }
        return bytes;
    }
    void Send(const QByteArray &bytes)
    {
        [[maybe_unused]] const ssize_t sent =
            ::write(FLine, bytes.constData(), size_t(bytes.size()));
    }

private:
    int FLine;
};

// Whether the simulator's log has a line containing `fragment`.
bool Logged(const QString &log, const QByteArray &fragment)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(fragment);
}

struct TPlace {
    const char *name;
    qint64 rssKiB;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = Bench::Argument(argc, argv, 1, 1000, 10);
    const int stretchSeconds = Bench::Argument(argc, argv, 2, 10, 2);
    Bench::PrintMachine();

    QTemporaryDir dir;
    struct statvfs disk {};
    if (!dir.isValid() || ::statvfs(QFile::encodeName(dir.path()).constData(), &disk) != 0)
        return 1;
    const double freeGB = double(disk.f_bavail) * double(disk.f_frsize) / 1e9;
    std::printf("free on %s: %.1f GB\n", qPrintable(dir.path()), freeGB);
    if (freeGB * 1000 < double(megabytes) + 1000) {
        std::fprintf(stderr, "not enough room for a record of %lld MB and 1 GB to spare\n",
                     megabytes);
        return 1;
    }

    const QString path = dir.filePath("day.log");
    TRecord record;
    QElapsedTimer clock;
    clock.start();
    if (!WriteRecord(path, megabytes * MegaByte, record)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("record: %.1f MB, %lld lines, written in %.1f s; queries on lines %lld, %lld, "
                "%lld\n",
                double(record.bytes) / 1e6, record.lines, double(clock.elapsed()) / 1000,
                record.queryLines[0], record.queryLines[1], record.queryLines[2]);

    const QString log = dir.filePath("scalesim.log");
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clock.restart();
    simulator.start(TPtySimulator::Program(), {"--replay", path, "--log", log});
    while (!simulator.canReadLine() && simulator.state() != QProcess::NotRunning &&
           clock.elapsed() < StartTimeoutMs)
        simulator.waitForReadyRead(1000);
    if (!simulator.canReadLine()) {
        std::fprintf(stderr, "ks-scalesim did not start\n");
        return 1;
    }
    const qint64 pid = simulator.processId();
    const double firstPass = double(clock.elapsed()) / 1000;
    QList<TPlace> places{{"after the first pass", ProcessStats::ResidentKiB(pid)}};
    std::printf("first pass over the record (to the device path): %.1f s\n", firstPass);

    TConsoleLine line(simulator.readLine().trimmed());
    if (!line.Opened())
        return 1;
    const double cpuBefore = ProcessStats::CpuSeconds(pid);
    clock.restart();
    const qint64 streamed = line.Take(stretchSeconds * 1000);
    const double streamSeconds = double(clock.elapsed()) / 1000;
    const double cpu = ProcessStats::CpuSeconds(pid) - cpuBefore;
    places.append({"after the start's stretch", ProcessStats::ResidentKiB(pid)});
    std::printf("stream at the start: %lld bytes in %.1f s (%.0f frames/s), simulator CPU %.2f %% "
                "of a core\n",
                streamed, streamSeconds, double(streamed) / double(Frame.size()) / streamSeconds,
                100 * cpu / streamSeconds);

    const char *stretches[] = {"after the middle's stretch", "at the end"};
    for (size_t i = 0; i < std::size(stretches); ++i) {
        const QByteArray heard =
            "query of record line " + QByteArray::number(record.queryLines[i + 1]);
        clock.restart();
        line.Send(Queries[i + 1]);
        line.Take(ReadAheadTimeoutMs, [&] { return Logged(log, heard); });
        if (!Logged(log, heard)) {
            std::fprintf(stderr, "the replay did not go on from line %lld\n",
                         record.queryLines[i + 1]);
            return 1;
        }
        std::printf("read ahead to line %lld: %.1f s\n", record.queryLines[i + 1],
                    double(clock.elapsed()) / 1000);
        const bool last = i + 1 == std::size(stretches);
        line.Take((stretchSeconds + (last ? 20 : 0)) * 1000,
                  [&] { return last && Logged(log, "replay over"); });
        if (last && !Logged(log, "replay over")) {
            std::fprintf(stderr, "the replay did not come to its end\n");
            return 1;
        }
        places.append({stretches[i], ProcessStats::ResidentKiB(pid)});
    }
    const qint64 peak = ProcessStats::PeakResidentKiB(pid);
    simulator.terminate();
    simulator.waitForFinished();

    qint64 least = places[1].rssKiB;
    qint64 most = places[1].rssKiB;
    for (const TPlace &place : places) {
        std::printf("VmRSS %-26s %8lld KiB\n", place.name, place.rssKiB);
        if (&place != &places.first()) {
            least = std::min(least, place.rssKiB);
            most = std::max(most, place.rssKiB);
        }
    }
    std::printf("VmHWM, the peak %17s %8lld KiB\n", "", peak);
    std::printf("under 64 MB everywhere, peak included: %s\n", peak < GoalKiB ? "met" : "NOT MET");
    std::printf("flat from the start to the end: %lld KiB apart (goal: within %lld) %s\n",
                most - least, FlatKiB, most - least <= FlatKiB ? "met" : "NOT MET");
    Bench::PrintMachine("at end");
    return 0;
}
