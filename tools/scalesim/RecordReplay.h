#pragma once
// A console's session record played back as the scale: the chunks the console received are
// sent again with their recorded gaps. Chunks before the first query of the record come
// unasked (a streaming scale); after a recorded query the replay waits until the console
// sends those bytes, and then the chunks that followed the query come, timed from it.

#include "scalesim/SimLine.h"

#include <string>
#include <vector>

struct TReplayStep {
    enum TKind {
        Session, // a session of the record begins; its time is that of its first event
        Query,   // bytes the console sent: the replay waits for them
        Chunk,   // bytes the console received: the replay sends them
    };
    TKind kind = Chunk;
    double atMs = 0; // the record's local time
    std::string bytes;
    TSimLine line; // the line settings in force when the chunk was received
    int recordLine = 0;
};

struct TReplayScript {
    std::vector<TReplayStep> steps;
    // The scale's line settings: those in force at the record's last received chunk.
    TSimLine line;
};

// Reads a record written by `ks --log`. False, with "line N: reason" or the system's reason,
// for a record that cannot be read, a line that is not valid, or a record without any
// received chunk.
bool ReadRecordFile(const std::string &path, TReplayScript &script, std::string &error);
bool ReadRecordText(const std::string &text, TReplayScript &script, std::string &error);

class TReplay {
public:
    TReplay(TReplayScript script, bool loop);

    const TReplayScript &Script() const { return FScript; }
    bool Started() const { return FStarted; }
    // The console is on the line: the record's time begins now.
    void Start(double nowMs);
    // Bytes from the console. When they end with a recorded query at or after the place
    // reached (with looping, anywhere), the replay goes on from that query now; the query's
    // record line, or 0. Starts the replay when it has not started.
    int Heard(const std::string &bytes, double nowMs);
    // The next chunk due by now, taken; null when none is due.
    const TReplayStep *TakeDue(double nowMs);
    // When the next chunk is due; negative while the replay waits for a query or is over.
    double NextDueMs() const;
    // Without looping: every step has been played.
    bool Finished() const { return FStarted && FNext >= FScript.steps.size(); }

private:
    // Passes sessions, wraps around when looping; stops at a query or a chunk.
    void Settle(double nowMs);
    void AnchorAt(const TReplayStep &step, double nowMs);

    TReplayScript FScript;
    bool FLoop;
    bool FStarted = false;
    size_t FNext = 0;
    double FAnchorWallMs = 0;
    double FAnchorRecordMs = 0;
    std::string FHeard;
};
