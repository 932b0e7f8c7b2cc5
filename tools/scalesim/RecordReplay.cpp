#include "scalesim/RecordReplay.h"

#include "text/RecordFormat.h"

#include <QFile>
#include <algorithm>

namespace {

// The longest tail of the console's bytes kept while looking for a query.
constexpr size_t HeardLimit = 4096;

bool LineSettings(const QByteArray &event, const QByteArray &data, TSimLine &line)
{
    // an open names the port first: its settings are the last word
    const QByteArray settings =
        event == RecordEvent::Open ? data.mid(data.lastIndexOf(' ') + 1) : data;
    if (event == RecordEvent::Open && !data.contains(' '))
        return false;
    return ParseSimLine(settings.toStdString(), line);
}

bool Ends(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool ReadRecordFile(const std::string &path, TReplayScript &script, std::string &error)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString().toStdString();
        return false;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = path + ": " + file.errorString().toStdString();
        return false;
    }
    if (!ReadRecordText(text.toStdString(), script, error)) {
        error = path + " " + error;
        return false;
    }
    return true;
}

bool ReadRecordText(const std::string &text, TReplayScript &script, std::string &error)
{
    TReplayScript read;
    TSimLine settings{4800, 'N', 8, 10}; // the console's own start-up settings
    bool sessionBegins = false;
    bool anyChunk = false;
    const QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    for (int number = 1; number <= int(lines.size()); ++number) {
        const QByteArray &raw = lines[number - 1];
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        const auto fail = [&](const QByteArray &reason) {
            error = "line " + std::to_string(number) + ": " + reason.toStdString();
            return false;
        };
        if (line.trimmed().isEmpty())
            continue;
        if (line == RecordHeader()) {
            sessionBegins = true;
            continue;
        }
        if (read.steps.empty() && !sessionBegins)
            return fail("not a session record of ks --log: its first line names the columns (" +
                        RecordHeader().replace('\t', ", ") + ")");
        TRecordLine event;
        QByteArray reason;
        if (!ParseRecordLine(line, event, reason))
            return fail(reason);
        const double atMs = double(event.localMsecs);
        if (sessionBegins) {
            read.steps.push_back({TReplayStep::Session, atMs, {}, settings, number});
            sessionBegins = false;
        }
        const std::string bytes = event.data.toStdString();
        if (event.event == RecordEvent::Open || event.event == RecordEvent::Line) {
            if (!LineSettings(event.event, event.data, settings))
                return fail("'" + event.data + "' holds no line settings the simulator plays");
        } else if (event.event == RecordEvent::Sent) {
            read.steps.push_back({TReplayStep::Query, atMs, bytes, settings, number});
        } else if (event.event == RecordEvent::Received) {
            read.steps.push_back({TReplayStep::Chunk, atMs, bytes, settings, number});
            read.line = settings;
            anyChunk = true;
        }
    }
    if (!anyChunk) {
        error = "holds no received chunk: nothing to play";
        return false;
    }
    script = std::move(read);
    return true;
}

TReplay::TReplay(TReplayScript script, bool loop) : FScript(std::move(script)), FLoop(loop) {}

void TReplay::Start(double nowMs)
{
    if (FStarted)
        return;
    FStarted = true;
    FNext = 0;
    Settle(nowMs);
}

void TReplay::AnchorAt(const TReplayStep &step, double nowMs)
{
    FAnchorWallMs = nowMs;
    FAnchorRecordMs = step.atMs;
}

void TReplay::Settle(double nowMs)
{
    for (;;) {
        if (FNext >= FScript.steps.size()) {
            if (!FLoop)
                return;
            FNext = 0;
        }
        const TReplayStep &step = FScript.steps[FNext];
        if (step.kind != TReplayStep::Session)
            return;
        AnchorAt(step, nowMs);
        ++FNext;
    }
}

int TReplay::Heard(const std::string &bytes, double nowMs)
{
    Start(nowMs);
    FHeard += bytes;
    if (FHeard.size() > HeardLimit)
        FHeard.erase(0, FHeard.size() - HeardLimit);
    const auto isHeardQuery = [this](const TReplayStep &step) {
        return step.kind == TReplayStep::Query && Ends(FHeard, step.bytes);
    };
    const auto begin = FScript.steps.begin();
    const auto end = FScript.steps.end();
    const auto from = begin + std::ptrdiff_t(std::min(FNext, FScript.steps.size()));
    auto query = std::find_if(from, end, isHeardQuery);
    if (query == end && FLoop) {
        query = std::find_if(begin, from, isHeardQuery);
        if (query == from)
            query = end;
    }
    if (query == end)
        return 0;
    FHeard.clear();
    AnchorAt(*query, nowMs);
    FNext = size_t(query - FScript.steps.begin()) + 1;
    Settle(nowMs);
    return query->recordLine;
}

double TReplay::NextDueMs() const
{
    if (!FStarted || FNext >= FScript.steps.size())
        return -1;
    const TReplayStep &step = FScript.steps[FNext];
    if (step.kind != TReplayStep::Chunk)
        return -1;
    return FAnchorWallMs + (step.atMs - FAnchorRecordMs);
}

const TReplayStep *TReplay::TakeDue(double nowMs)
{
    const double due = NextDueMs();
    if (due < 0 || due > nowMs)
        return nullptr;
    const TReplayStep *step = &FScript.steps[FNext++];
    Settle(nowMs);
    return step;
}
