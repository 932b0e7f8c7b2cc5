#include "scalesim/RecordReplay.h"

#include "text/RecordFormat.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>

namespace {

// The longest tail of the console's bytes kept while looking for a query.
constexpr size_t HeardLimit = 4096;
// Damaged lines named one by one; the rest are counted.
constexpr qint64 DamagedNamed = 5;

bool Ends(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first port the record opens; empty when it opens none.
QByteArray FirstPort(const TRecordOpener &open)
{
    TRecordReader reader(open());
    for (TRecordRead read = reader.Next(); read != TRecordRead::End; read = reader.Next())
        if (read == TRecordRead::Event && reader.Event().event == RecordEvent::Open)
            return reader.Place().port;
    return QByteArray();
}

std::string SearchedMiB()
{
    return std::to_string(TRecordReader::SessionSearchBytes / (1024 * 1024)) + " MiB";
}

std::string Listed(const QByteArrayList &ports)
{
    return ports.isEmpty() ? std::string("no port") : ports.join(", ").toStdString();
}

// The first pass: counts and the last settings of `port`'s events, the ports opened, and the
// damaged lines, of which the first few are named.
class TRecordSurvey {
public:
    TRecordSurvey(const std::string &name, QByteArray port)
        : FPrefix(name.empty() ? name : name + ' '), FPort(std::move(port))
    {}

    // False, with the error, for a file in which no session begins; its lines are not named
    // then, as they are no record's.
    bool Read(TRecordReader &reader, TRecordReading &reading)
    {
        for (TRecordRead read = reader.Next(); read != TRecordRead::End; read = reader.Next()) {
            if (read == TRecordRead::Event) {
                Count(reader, reading.script);
                continue;
            }
            if (++FDamaged <= DamagedNamed)
                reading.notes.push_back(FPrefix + "line " +
                                        std::to_string(reader.Place().lineNumber) +
                                        ": skipped: " + reader.Reason().toStdString());
        }
        if (!reader.Place().inSession) {
            reading.notes.clear();
            reading.error = FPrefix + "holds no session of ks --log" +
                            (reader.SearchedInVain() ? " in its first " + SearchedMiB() : "") +
                            ": a session begins with the line naming the columns (" +
                            RecordHeader().replace('\t', ", ").toStdString() + ")";
            return false;
        }
        if (FDamaged > DamagedNamed)
            reading.notes.push_back(FPrefix + "holds " + std::to_string(FDamaged) +
                                    " damaged lines, all skipped; the first " +
                                    std::to_string(DamagedNamed) + " are named above");
        return true;
    }

    const QByteArrayList &Ports() const { return FPorts; }

private:
    void Count(const TRecordReader &reader, TReplayScript &script)
    {
        const TRecordPlace &place = reader.Place();
        const QByteArray &event = reader.Event().event;
        if (event == RecordEvent::Open && !FPorts.contains(place.port))
            FPorts.append(place.port);
        if (place.port != FPort)
            return;
        if (event == RecordEvent::Received) {
            ++script.chunks;
            script.line = place.line;
        } else if (event == RecordEvent::Sent) {
            ++script.queries;
        }
    }

    std::string FPrefix;
    QByteArray FPort;
    QByteArrayList FPorts;
    qint64 FDamaged = 0;
};

TRecordReading ReadRecord(const TRecordOpener &open, const std::string &name,
                          const QByteArray &wanted)
{
    TRecordReading reading;
    const QByteArray port = wanted.isEmpty() ? FirstPort(open) : wanted;
    TRecordSurvey survey(name, port);
    TRecordReader reader(open());
    const bool holdsSession = survey.Read(reader, reading);
    const std::string prefix = name.empty() ? name : name + ' ';
    if (!reader.Failure().isEmpty()) {
        reading.error = name + ": " + reader.Failure().toStdString();
        return reading;
    }
    if (!holdsSession)
        return reading;
    const QByteArrayList &ports = survey.Ports();
    if (!wanted.isEmpty() && !ports.contains(wanted)) {
        reading.error =
            prefix + "never opens " + wanted.toStdString() + ": it opens " + Listed(ports);
        return reading;
    }
    if (reading.script.chunks == 0) {
        reading.error = prefix + "holds no received chunk" +
                        (ports.size() > 1 ? " of " + port.toStdString() : std::string()) +
                        ": nothing to play" +
                        (ports.size() > 1 ? "; it opens " + Listed(ports) : std::string());
        return reading;
    }
    reading.script.open = open;
    reading.script.port = port;
    return reading;
}

} // namespace

TRecordReading ReadRecordFile(const std::string &path, const QByteArray &port)
{
    const QString name = QFile::decodeName(path.c_str());
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        TRecordReading reading;
        reading.error = path + ": " + file.errorString().toStdString();
        return reading;
    }
    const TRecordOpener open = [name]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(name);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return nullptr;
        return file;
    };
    return ReadRecord(open, path, port);
}

TRecordReading ReadRecordText(const std::string &text, const QByteArray &port)
{
    const TRecordOpener open = [text = QByteArray::fromStdString(text)] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(text);
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    };
    return ReadRecord(open, std::string(), port);
}

TReplay::TReplay(const TReplayScript &script, bool loop)
    : FScript(script), FLoop(loop), FPlay(script.open(), script.port),
      FScout(script.open(), script.port)
{}

void TReplay::Start(double nowMs)
{
    if (FStarted)
        return;
    FStarted = true;
    Advance();
    Settle(nowMs);
}

void TReplay::Advance()
{
    TReplayStep step;
    if (FPlay.Next(step))
        FNext = std::move(step);
    else
        FNext.reset();
    FWaitingSinceMs = -1;
    FWaitTold = false;
}

bool TReplay::Rewind()
{
    FPlay.Seek(TRecordPlace());
    ++FLap;
    Advance();
    return FNext.has_value();
}

void TReplay::AnchorAt(const TReplayStep &step, double nowMs)
{
    FAnchorWallMs = nowMs;
    FAnchorRecordMs = step.atMs;
}

void TReplay::Settle(double nowMs)
{
    bool wrapped = false;
    for (;;) {
        if (!FNext) {
            // once around at most: a record that lost its chunks since it was read ends here
            if (!FLoop || wrapped || !Rewind())
                return;
            wrapped = true;
            nowMs += LapPauseMs;
            AnchorAt(*FNext, nowMs);
        }
        if (FNext->kind != TReplayStep::Anchor)
            break;
        AnchorAt(*FNext, nowMs);
        Advance();
    }
    if (PassHeardQuery(nowMs)) {
        Settle(nowMs);
        return;
    }
    if (FNext->kind == TReplayStep::Query && FWaitingSinceMs < 0)
        FWaitingSinceMs = nowMs;
}

bool TReplay::PassHeardQuery(double nowMs)
{
    if (FQueriesHeardAhead == 0 || FNext->kind != TReplayStep::Query)
        return false;
    --FQueriesHeardAhead;
    if (!FAhead.empty()) {
        FAheadBytes -= FAhead.front().step.bytes.size();
        FAhead.pop_front();
    }
    AnchorAt(*FNext, nowMs);
    Advance();
    return true;
}

std::pair<size_t, size_t> TReplay::QueriesInARow(size_t last)
{
    const size_t earliest = last >= QueriesInOneRead - 1 ? last - (QueriesInOneRead - 1) : 0;
    for (size_t first = earliest; first <= last; ++first) {
        std::string row;
        size_t best = 0;
        for (size_t count = 1; count <= QueriesInOneRead; ++count) {
            const size_t at = first + count - 1;
            if (at >= FAhead.size() && !LookAhead())
                break;
            row += FAhead[at].step.bytes;
            if (row.size() > FHeard.size())
                break;
            if (at >= last && Ends(FHeard, row))
                best = count;
        }
        if (best > 0)
            return {first, best};
    }
    return {last, 1};
}

bool TReplay::LookAhead()
{
    if (FAhead.size() >= QueriesAhead || (!FAhead.empty() && FAheadBytes >= QueryBytesAhead))
        return false;
    TReplayStep step;
    while (!LookedAround()) {
        // past a lap's last query, or at its end, the next lap
        if (FScoutQueries == FScript.queries || !FScout.Next(step)) {
            FScoutEnded = !FLoop;
            FScout.Seek(TRecordPlace());
            ++FScoutLap;
            FScoutQueries = 0;
            continue;
        }
        if (step.kind != TReplayStep::Query)
            continue;
        ++FScoutQueries;
        FAheadBytes += step.bytes.size();
        FAhead.push_back({std::move(step), FScout.Place(), FScoutLap});
        return true;
    }
    return false;
}

bool TReplay::LookedAround() const
{
    if (!FLoop)
        return FScoutEnded;
    // past the place reached, once around, the same queries come again
    return FScoutLap > FLap + 1 ||
           (FScoutLap == FLap + 1 && FScout.Place().offset >= FPlay.Place().offset);
}

qint64 TReplay::Heard(const std::string &bytes, double nowMs)
{
    Start(nowMs);
    FHeard += bytes;
    if (FHeard.size() > HeardLimit)
        FHeard.erase(0, FHeard.size() - HeardLimit);
    const auto heard = [this](const TAheadQuery &ahead) { return Ends(FHeard, ahead.step.bytes); };
    auto index = size_t(std::find_if(FAhead.begin(), FAhead.end(), heard) - FAhead.begin());
    bool matched = index < FAhead.size();
    while (!matched && LookAhead()) {
        index = FAhead.size() - 1;
        matched = heard(FAhead.back());
    }
    if (!matched)
        return 0;
    const auto [first, count] = QueriesInARow(index);
    index = first;
    FQueriesHeardAhead = count - 1;
    FHeard.clear();
    const auto passed = FAhead.begin() + std::ptrdiff_t(index) + 1;
    for (auto ahead = FAhead.begin(); ahead != passed; ++ahead)
        FAheadBytes -= ahead->step.bytes.size();
    const TAheadQuery found = std::move(FAhead[index]);
    FAhead.erase(FAhead.begin(), passed);
    FPlay.Seek(found.after);
    FLap = found.lap;
    Advance();
    AnchorAt(found.step, nowMs);
    Settle(nowMs);
    return found.step.recordLine;
}

double TReplay::ChunkDueMs() const
{
    if (!FStarted || !FNext || FNext->kind != TReplayStep::Chunk)
        return -1;
    // a chunk stamped before the anchor (a clock set back) comes at once
    return std::max(FAnchorWallMs, FAnchorWallMs + (FNext->atMs - FAnchorRecordMs));
}

double TReplay::NextDueMs() const
{
    if (FWaitingSinceMs >= 0 && !FWaitTold)
        return FWaitingSinceMs + WaitNoticeMs;
    return ChunkDueMs();
}

const TReplayStep *TReplay::TakeDue(double nowMs)
{
    const double due = ChunkDueMs();
    if (due < 0 || due > nowMs)
        return nullptr;
    FTaken = std::move(*FNext);
    Advance();
    Settle(nowMs);
    return &FTaken;
}

const TReplayStep *TReplay::TakeLongWait(double nowMs)
{
    if (FWaitingSinceMs < 0 || FWaitTold || nowMs < FWaitingSinceMs + WaitNoticeMs)
        return nullptr;
    FWaitTold = true;
    return &*FNext;
}
