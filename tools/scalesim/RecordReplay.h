#pragma once
// A console's session record played back as the scale: the chunks the console received on
// one port are sent again with their recorded gaps. Chunks before the first query of the
// record come unasked (a streaming scale); after a recorded query the replay waits until the
// console sends those bytes, and then the chunks that followed the query come, timed from it.
// The record is read as it plays, so that a record of a day's stream takes no more memory
// than a short one.

#include "scalesim/ReplaySteps.h"

#include <QIODevice>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Opens the record for reading, once more for every reader; null when it cannot.
using TRecordOpener = std::function<std::unique_ptr<QIODevice>()>;

// What a first pass over a record tells: what plays, and how to read it again as it plays.
struct TReplayScript {
    TRecordOpener open;
    // The port whose events play; empty for a record that opens none.
    QByteArray port;
    // The scale's line settings: those in force at the port's last received chunk.
    TSimLine line;
    qint64 chunks = 0;
    qint64 queries = 0;

    bool Loaded() const { return bool(open); }
};

struct TRecordReading {
    TReplayScript script;
    // The first damaged lines, "line 17: skipped: <reason>", and how many there were in all.
    std::vector<std::string> notes;
    // Why the record cannot be played; empty when it can.
    std::string error;
};

// Reads a record written by `ks --log` once through, keeping counts and the last settings, not
// its lines. Plays the events of `port`, or of the first port the record opens. What comes
// before the record's first session is skipped as damaged lines are. A record is refused
// when it cannot be read, holds no session (none begins within its first
// TRecordReader::SessionSearchBytes), never opens `port` (the error names the ports it opens)
// or holds no chunk that port received; messages begin "<path> line N:" or "<path> ".
TRecordReading ReadRecordFile(const std::string &path, const QByteArray &port = QByteArray());
// The same of a record held in memory; messages begin "line N:".
TRecordReading ReadRecordText(const std::string &text, const QByteArray &port = QByteArray());

class TReplay {
public:
    // A query heard out of turn is looked for among so many recorded queries ahead (and, when
    // looping, around the record's end), holding at most so many bytes.
    static constexpr size_t QueriesAhead = 1024;
    static constexpr size_t QueryBytesAhead = 1024 * 1024;
    // At most so many queries are taken from one reading of the console's bytes.
    static constexpr size_t QueriesInOneRead = 8;
    // The least time between the end of the record and its beginning when looping: a record
    // whose chunks take no time (one chunk, or all in one millisecond) then comes 100 times a
    // second, not as fast as the processor can go.
    static constexpr double LapPauseMs = 10;
    // A recorded query awaited so long is logged, once.
    static constexpr double WaitNoticeMs = 3000;

    TReplay(const TReplayScript &script, bool loop);

    const TReplayScript &Script() const { return FScript; }
    bool Started() const { return FStarted; }
    // The console is on the line: the record's time begins now.
    void Start(double nowMs);
    // Bytes from the console. When they end with a recorded query at or after the place
    // reached (with looping, around the record's end too), the replay goes on from that query
    // now; the query's record line, or 0. Starts the replay when it has not started. Bytes
    // that end with several recorded queries in a row (a console that wrote faster than the
    // scale read) are each query in turn: the chunks after the first play, then the next
    // counts as heard when the replay reaches it, as a scale that reads lines answers each.
    qint64 Heard(const std::string &bytes, double nowMs);
    // The next chunk due by now, taken; null when none is due. Valid until the next call.
    const TReplayStep *TakeDue(double nowMs);
    // The query that the replay has awaited for WaitNoticeMs by now, once each time it waits
    // for one; null otherwise.
    const TReplayStep *TakeLongWait(double nowMs);
    // When a chunk or the notice of a long wait is due; negative when nothing is.
    double NextDueMs() const;
    // Without looping: every step has been played.
    bool Finished() const { return FStarted && !FNext && !FLoop; }

private:
    struct TAheadQuery {
        TReplayStep step;
        TRecordPlace after; // where the record goes on after it
        qint64 lap = 0;
    };

    // Reads the step after the place reached.
    void Advance();
    // Passes anchors, wraps around when looping; stops at a query or a chunk.
    void Settle(double nowMs);
    bool Rewind();
    void AnchorAt(const TReplayStep &step, double nowMs);
    double ChunkDueMs() const;
    // Reads ahead to the next query, within the limits, up to the end of the record, or with
    // looping once around it to the place reached; false when there is none. Only a query
    // heard reads ahead, so a record that plays unasked is read once, as it plays.
    bool LookAhead();
    bool LookedAround() const;
    // The longest row of queries ahead, one after the other, that the bytes heard end with and
    // that holds `last`, the earliest query they end with: its first query and its length.
    std::pair<size_t, size_t> QueriesInARow(size_t last);
    // Passes the queries that were heard together with an earlier one, as the replay comes to
    // them.
    bool PassHeardQuery(double nowMs);

    TReplayScript FScript;
    bool FLoop;
    bool FStarted = false;
    TReplaySteps FPlay;
    qint64 FLap = 0; // times the replay has wrapped around
    std::optional<TReplayStep> FNext;
    TReplayStep FTaken;
    double FAnchorWallMs = 0;
    double FAnchorRecordMs = 0;
    double FWaitingSinceMs = -1; // for the query FNext
    bool FWaitTold = false;
    TReplaySteps FScout;
    qint64 FScoutLap = 0;
    qint64 FScoutQueries = 0; // found in the lap
    bool FScoutEnded = false;
    std::deque<TAheadQuery> FAhead;
    size_t FAheadBytes = 0;
    std::string FHeard;
    size_t FQueriesHeardAhead = 0;
};
