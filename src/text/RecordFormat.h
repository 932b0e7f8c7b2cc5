#pragma once
// The session record: one line per event, four tab-separated columns, readable by a person,
// by a spreadsheet and by the simulator's replay:
//   the local date and time with milliseconds   2024-05-06 14:03:12.345
//   the milliseconds since the previous received chunk, as the status bar shows it
//   the event                                   rx, tx, open, line, mode, error, zone, end
//   its bytes in escape notation                XA/B?#013#010
// Every session begins with the line that names the columns. The time is the local clock's,
// and the event zone says that clock's offset from UTC: as a session's first event and again
// before the first event stamped after the offset changed (summer time), so that a reader can
// tell the real time between any two events. Records written before it have no zone event.

#include <QByteArray>
#include <QtGlobal>

namespace RecordEvent {
inline constexpr char Open[] = "open";   // a port opened: its name, a blank, its settings
inline constexpr char Line[] = "line";   // line settings now in force, e.g. 4800,E,8,1
inline constexpr char Sent[] = "tx";     // bytes written to the line
inline constexpr char Received[] = "rx"; // a chunk read from the line
inline constexpr char Mode[] = "mode";   // idle, repeat, answer or scan
inline constexpr char Error[] = "error"; // the line failed; the serial layer's message
inline constexpr char Zone[] = "zone";   // the clock's offset from UTC from here on, e.g. +02:00
inline constexpr char End[] = "end";     // the console ended
} // namespace RecordEvent

struct TRecordLine {
    qint64 localMsecs = 0; // since 1970-01-01 00:00 local time
    qint64 gapMsecs = 0;
    QByteArray event;
    QByteArray data; // the bytes themselves; the notation is the line's business

    friend bool operator==(const TRecordLine &a, const TRecordLine &b)
    {
        return a.localMsecs == b.localMsecs && a.gapMsecs == b.gapMsecs && a.event == b.event &&
               a.data == b.data;
    }
};

// "time\tgap ms\tevent\tdata"
QByteArray RecordHeader();

// A local date and time as the record's time column writes it: "2024-05-06 14:03:12.345".
QByteArray FormatLocalTime(qint64 localMsecs);

// The line, without a line break.
QByteArray FormatRecordLine(const TRecordLine &line);
// The line and its line break, appended to `text`.
void AppendRecordLine(QByteArray &text, const TRecordLine &line);

// The offset from UTC of the zone event, east positive: "+02:00", "-03:30"; with seconds,
// "+00:19:32", only when it has any (zones of long ago).
QByteArray FormatUtcOffset(qint64 offsetMsecs);
// Reads that notation; false for anything else.
bool ParseUtcOffset(const QByteArray &text, qint64 &offsetMsecs);

// Reads one line (its line break taken off; a CR left by another system is allowed). False,
// with the reason, for a line that is not one of the record's events; its data are read as
// strictly as they are written, so a line cut off inside an escape is no event.
bool ParseRecordLine(const QByteArray &text, TRecordLine &line, QByteArray &reason);
