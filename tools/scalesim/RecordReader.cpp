#include "scalesim/RecordReader.h"

#include <algorithm>
#include <utility>

namespace {

const QByteArray &Header()
{
    static const QByteArray header = RecordHeader();
    return header;
}

// A CR left by another system is allowed, as in the record's lines.
QByteArray WithoutReturn(const QByteArray &text)
{
    return text.endsWith('\r') ? text.chopped(1) : text;
}

bool IsBlank(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The console writes its port's settings exactly; «Custom» plays at the rate its port runs.
bool PlayedSettings(const QByteArray &text, TSimLine &line)
{
    TSettingsFields fields;
    if (!ReadSettingsFields(text, fields))
        return false;
    line = SimLineOfFields(fields);
    return true;
}

} // namespace

TRecordReader::TRecordReader(std::unique_ptr<QIODevice> device) : FLines(std::move(device)) {}

TRecordRead TRecordReader::Next()
{
    QByteArray text;
    bool tooLong = false;
    while (!SearchedInVain() && FLines.Next(text, tooLong)) {
        ++FPlace.lineNumber;
        FPlace.offset = FLines.Offset();
        if (tooLong)
            return Damage("longer than " + QByteArray::number(TRecordLines::MaxLineBytes) +
                          " bytes: no line of a record");
        if (IsBlank(text))
            continue;
        if (WithoutReturn(text) == Header()) {
            BeginSession();
            continue;
        }
        return Take(text);
    }
    FPlace.offset = FLines.Offset();
    return TRecordRead::End;
}

void TRecordReader::Seek(const TRecordPlace &place)
{
    FPlace = place;
    FLines.Seek(place.offset);
}

void TRecordReader::BeginSession()
{
    FPlace.inSession = true;
    FPlace.sessionBegins = true;
    FPlace.port.clear();
    FPlace.zoneMsecs = 0;
}

TRecordRead TRecordReader::Damage(const QByteArray &reason)
{
    FReason = reason;
    return TRecordRead::Damaged;
}

TRecordRead TRecordReader::Take(const QByteArray &text)
{
    TRecordLine event;
    QByteArray reason = "before the first session of the record";
    if (FPlace.inSession && ParseRecordLine(text, event, reason)) {
        FEvent = std::move(event);
        if (!Apply())
            return TRecordRead::Damaged;
        FBeginsSession = std::exchange(FPlace.sessionBegins, false);
        return TRecordRead::Event;
    }
    // a session's first line written onto a line that was cut off, or onto other text
    if (WithoutReturn(text).endsWith(Header())) {
        const bool first = !FPlace.inSession;
        BeginSession();
        return Damage(first ? "before the first session of the record, which begins on it"
                            : "cut off, and the next session begins on it");
    }
    return Damage(reason);
}

bool TRecordReader::Apply()
{
    const QByteArray &data = FEvent.data;
    if (FEvent.event == RecordEvent::Zone) {
        if (ParseUtcOffset(data, FPlace.zoneMsecs))
            return true;
        FReason = "'" + data + "' is not an offset from UTC like +02:00";
        return false;
    }
    const bool open = FEvent.event == RecordEvent::Open;
    if (!open && FEvent.event != RecordEvent::Line)
        return true;
    // an open names the port first: its settings are the last word
    const qsizetype blank = data.lastIndexOf(' ');
    TSimLine line;
    if ((open && blank < 0) || !PlayedSettings(open ? data.mid(blank + 1) : data, line)) {
        FReason = "'" + data + "' holds no line settings the simulator plays";
        return false;
    }
    if (open)
        FPlace.port = data.left(blank);
    FPlace.line = line;
    return true;
}
