#pragma once
// What a replay does, step by step, for one port of a record: its chunks to send, its queries
// to wait for, and the places where its time begins again.

#include "scalesim/RecordReader.h"
#include "scalesim/SimLine.h"

#include <QByteArray>
#include <QIODevice>
#include <memory>
#include <optional>
#include <string>

struct TReplayStep {
    enum TKind {
        Anchor, // the record's time begins again: a session begins, or the port opens (again)
        Query,  // bytes the console sent: the replay waits for them
        Chunk,  // bytes the console received: the replay sends them
    };
    TKind kind = Chunk;
    double atMs = 0; // the record's time in UTC
    std::string bytes;
    TSimLine line; // the line settings in force when the chunk was received
    qint64 recordLine = 0;
};

// The steps of one port's events, read from the record as they are needed. An event belongs
// to the port opened last before it in its session; in a record that opens no port, every
// event belongs to the empty name.
class TReplaySteps {
public:
    TReplaySteps(std::unique_ptr<QIODevice> device, QByteArray port);
    // The next step; false at the end of the record.
    bool Next(TReplayStep &step);
    // Where reading goes on: after the line of the step read last.
    const TRecordPlace &Place() const { return FReader.Place(); }
    void Seek(const TRecordPlace &place);

private:
    bool StepOfEvent(TReplayStep &step) const;

    TRecordReader FReader;
    QByteArray FPort;
    std::optional<TReplayStep> FPending; // an event's own step after its session's anchor
};
