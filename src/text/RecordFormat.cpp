#include "text/RecordFormat.h"

#include "text/EscapeNotation.h"
#include "text/IntegerNotation.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

constexpr qint64 MsecsPerDay = 86400000;
constexpr qint64 UnixEpochJulianDay = 2440588;
constexpr int Columns = 4;
// "2024-05-06 14:03:12.345": the digits of each field and the character after it.
constexpr struct {
    int digits;
    char next;
} TimeFields[] = {{4, '-'}, {2, '-'}, {2, ' '}, {2, ':'}, {2, ':'}, {2, '.'}, {3, '\0'}};
constexpr int TimeLength = 23;

const char *const Events[] = {RecordEvent::Open,     RecordEvent::Line, RecordEvent::Sent,
                              RecordEvent::Received, RecordEvent::Mode, RecordEvent::Error,
                              RecordEvent::Zone,     RecordEvent::End};
// "+02:00" or "+00:19:32": a sign, then hours, minutes and maybe seconds, two digits each with
// a colon between them; the largest value of each.
constexpr int OffsetFieldLimits[] = {23, 59, 59};
constexpr int OffsetShort = 6;
constexpr int OffsetLong = 9;

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// `value` in exactly `width` digits, zeros in front.
char *PutDigits(char *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
    return out + width;
}

// "2024-05-06 14:03:12.345" at `out`, written digit by digit: a streaming scale has hundreds
// of lines a second stamped on the window's thread. Returns just past it.
char *PutTime(char *out, qint64 localMsecs)
{
    const qint64 days = FloorDiv(localMsecs, MsecsPerDay);
    const int ofDay = int(localMsecs - days * MsecsPerDay);
    const QDate date = QDate::fromJulianDay(UnixEpochJulianDay + days);
    const int parts[] = {date.year(),        date.month(),      date.day(),  ofDay / 3600000,
                         ofDay / 60000 % 60, ofDay / 1000 % 60, ofDay % 1000};
    for (size_t i = 0; i < std::size(parts); ++i) {
        out = PutDigits(out, parts[i], TimeFields[i].digits);
        if (TimeFields[i].next)
            *out++ = TimeFields[i].next;
    }
    return out;
}

// The time and gap columns with their tabs.
void AppendTimeAndGap(QByteArray &text, qint64 localMsecs, qint64 gapMsecs)
{
    char columns[64];
    char *out = PutTime(columns, localMsecs);
    *out++ = '\t';
    // the last place is kept for the tab
    out = std::to_chars(out, columns + sizeof columns - 1, gapMsecs).ptr;
    *out++ = '\t';
    text.append(columns, out - columns);
}

// Digits only, as many as the field has.
bool ReadTime(QByteArrayView text, qint64 &localMsecs)
{
    if (text.size() != TimeLength)
        return false;
    int values[std::size(TimeFields)] = {};
    qsizetype pos = 0;
    for (size_t field = 0; field < std::size(TimeFields); ++field) {
        for (int i = 0; i < TimeFields[field].digits; ++i, ++pos) {
            if (!IsDecimalDigit(text[pos]))
                return false;
            values[field] = values[field] * 10 + (text[pos] - '0');
        }
        if (TimeFields[field].next && text[pos++] != TimeFields[field].next)
            return false;
    }
    const QDate date(values[0], values[1], values[2]);
    if (!date.isValid() || values[3] > 23 || values[4] > 59 || values[5] > 59)
        return false;
    const qint64 days = date.toJulianDay() - UnixEpochJulianDay;
    localMsecs =
        days * MsecsPerDay + ((values[3] * 60 + values[4]) * 60 + values[5]) * 1000 + values[6];
    return true;
}

// An optional minus and up to 18 decimal digits.
bool ReadMsecs(QByteArrayView text, qint64 &msecs)
{
    const bool negative = text.startsWith('-');
    const QByteArrayView digits = text.sliced(negative ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), IsDecimalDigit))
        return false;
    msecs = 0;
    for (char c : digits)
        msecs = msecs * 10 + (c - '0');
    if (negative)
        msecs = -msecs;
    return true;
}

// The event's name as the record spells it; null when the record has no such event.
const char *KnownEvent(QByteArrayView event)
{
    const auto known = std::find_if(std::begin(Events), std::end(Events),
                                    [&](const char *name) { return event == name; });
    return known == std::end(Events) ? nullptr : *known;
}

// Splits the line at its tabs; the count of columns, which may exceed the room given.
qsizetype SplitColumns(QByteArrayView line, QByteArrayView (&columns)[Columns])
{
    qsizetype count = 0;
    for (qsizetype start = 0;; ++count) {
        const qsizetype tab = line.indexOf('\t', start);
        if (count < Columns)
            columns[count] = line.sliced(start, (tab < 0 ? line.size() : tab) - start);
        if (tab < 0)
            return count + 1;
        start = tab + 1;
    }
}

} // namespace

QByteArray FormatUtcOffset(qint64 offsetMsecs)
{
    const qint64 seconds = (offsetMsecs < 0 ? -offsetMsecs : offsetMsecs) / 1000;
    const int fields[] = {int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)};
    char text[OffsetLong];
    char *out = text;
    *out++ = offsetMsecs < 0 ? '-' : '+';
    const size_t shown = fields[2] ? std::size(fields) : std::size(fields) - 1;
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0)
            *out++ = ':';
        out = PutDigits(out, fields[i], 2);
    }
    return QByteArray(text, out - text);
}

bool ParseUtcOffset(const QByteArray &text, qint64 &offsetMsecs)
{
    if ((text.size() != OffsetShort && text.size() != OffsetLong) ||
        (text[0] != '+' && text[0] != '-'))
        return false;
    qint64 seconds = 0;
    size_t field = 0;
    for (qsizetype at = 1; at < text.size(); at += 3, ++field) {
        if ((at > 1 && text[at - 1] != ':') || !IsDecimalDigit(text[at]) ||
            !IsDecimalDigit(text[at + 1]))
            return false;
        const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
        if (value > OffsetFieldLimits[field])
            return false;
        seconds = seconds * 60 + value;
    }
    if (field < std::size(OffsetFieldLimits))
        seconds *= 60;
    offsetMsecs = (text[0] == '-' ? -seconds : seconds) * 1000;
    return true;
}

QByteArray RecordHeader()
{
    return "time\tgap ms\tevent\tdata";
}

QByteArray FormatLocalTime(qint64 localMsecs)
{
    char time[TimeLength];
    return QByteArray(time, PutTime(time, localMsecs) - time);
}

QByteArray FormatRecordLine(const TRecordLine &line)
{
    QByteArray text;
    AppendRecordLine(text, line);
    text.chop(1);
    return text;
}

void AppendRecordLine(QByteArray &text, const TRecordLine &line)
{
    AppendTimeAndGap(text, line.localMsecs, line.gapMsecs);
    text += line.event;
    text += '\t';
    AppendEscapes(text, line.data);
    text += '\n';
}

// A replay reads a day's stream, millions of lines, through this: the columns are read where
// they stand, and only the data are copied.
bool ParseRecordLine(const QByteArray &text, TRecordLine &line, QByteArray &reason)
{
    QByteArrayView columns[Columns];
    const qsizetype count =
        SplitColumns(text.endsWith('\r') ? QByteArrayView(text).chopped(1) : text, columns);
    if (count != Columns) {
        reason = QByteArray::number(Columns) + " tab-separated columns expected, found " +
                 QByteArray::number(count);
        return false;
    }
    TRecordLine read;
    if (!ReadTime(columns[0], read.localMsecs)) {
        reason = "'" + columns[0].toByteArray() +
                 "' is not a date and time like 2024-05-06 14:03:12.345";
        return false;
    }
    if (!ReadMsecs(columns[1], read.gapMsecs)) {
        reason = "'" + columns[1].toByteArray() + "' is not a number of milliseconds";
        return false;
    }
    const char *event = KnownEvent(columns[2]);
    if (!event) {
        reason = "'" + columns[2].toByteArray() + "' is not an event of the record";
        return false;
    }
    read.event = QByteArray::fromRawData(event, columns[2].size());
    // strictly: an escape cut off with the line would read as another byte
    if (!DecodeWholeEscapes(columns[3], read.data, reason))
        return false;
    line = read;
    return true;
}
