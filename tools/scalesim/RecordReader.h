#pragma once
// A console's session record (ks --log) read event by event, with what is in force at each:
// the port it belongs to, the line settings, the clock's offset from UTC. A damaged line (cut
// off, or not one of the record's lines) is told with its reason and left behind, so that the
// rest of the record stays of use. The record may begin after other text (a record appended
// to a file that held something else): what comes before its first session is damaged too.

#include "scalesim/RecordLines.h"
#include "scalesim/SimLine.h"
#include "text/RecordFormat.h"

#include <QByteArray>
#include <memory>

// Where a reader stands and what is in force there: enough to read on from it.
struct TRecordPlace {
    qint64 offset = 0;               // of the next line
    qint64 lineNumber = 0;           // of the line read last, from 1
    bool inSession = false;          // a line naming the columns has come
    bool sessionBegins = false;      // and no event since it
    QByteArray port;                 // the port opened last in the session; empty before
    TSimLine line{4800, 'N', 8, 10}; // the console's start-up settings until an open
    qint64 zoneMsecs = 0;            // 0 for a record that does not say
};

// What a reader's step found.
enum class TRecordRead { End, Event, Damaged };

class TRecordReader {
public:
    // The first session is looked for so far into the record: a file that holds none there
    // (no record at all, or a device without end) is given up at once.
    static constexpr qint64 SessionSearchBytes = 4 * 1024 * 1024;

    explicit TRecordReader(std::unique_ptr<QIODevice> device);

    // Reads on to the next event or damaged line; blank lines and the lines naming the columns
    // are no events. A line before the first that names the columns is damaged. Ends early
    // when no session has begun within SessionSearchBytes.
    TRecordRead Next();
    // No session has begun within SessionSearchBytes: the reader has ended there.
    bool SearchedInVain() const
    {
        return !FPlace.inSession && FLines.Offset() >= SessionSearchBytes;
    }
    // The event read last: data decoded, and what is in force at it (after it, for open,
    // line and zone).
    const TRecordLine &Event() const { return FEvent; }
    // Its time in UTC: the local time less the zone's offset.
    double UtcMs() const { return double(FEvent.localMsecs - FPlace.zoneMsecs); }
    // It is the first event of its session.
    bool BeginsSession() const { return FBeginsSession; }
    // Why the line read last is damaged.
    const QByteArray &Reason() const { return FReason; }
    const TRecordPlace &Place() const { return FPlace; }
    void Seek(const TRecordPlace &place);
    // Why the record could not be read to its end; empty when it could.
    QString Failure() const { return FLines.Failure(); }

private:
    void BeginSession();
    TRecordRead Damage(const QByteArray &reason);
    TRecordRead Take(const QByteArray &text);
    // Takes in what an open, line or zone event puts in force; false, with the reason, when
    // its data cannot be read.
    bool Apply();

    TRecordLines FLines;
    TRecordPlace FPlace;
    TRecordLine FEvent;
    bool FBeginsSession = false;
    QByteArray FReason;
};
