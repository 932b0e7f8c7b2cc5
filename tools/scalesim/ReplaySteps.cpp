/*
 * Turns a record's events into the replay steps of one port, read from the device on demand. Next
 * skips damaged reads and events that are no step of this port, but gives an anchor at the start
 * of each session. One read can therefore yield two steps: the second waits in FPending for the
 * following call, and Seek drops it.
 */
#include "scalesim/ReplaySteps.h"

#include <algorithm>
#include <iterator>

namespace {

// The events that are steps of their port's replay.
constexpr struct {
    const char *event;
    TReplayStep::TKind kind;
} StepKinds[] = {
    {RecordEvent::Open, TReplayStep::Anchor},
    {RecordEvent::Sent, TReplayStep::Query},
    {RecordEvent::Received, TReplayStep::Chunk},
};

} // namespace

TReplaySteps::TReplaySteps(std::unique_ptr<QIODevice> device, QByteArray port)
    : FReader(std::move(device)), FPort(std::move(port))
{}

bool TReplaySteps::Next(TReplayStep &step)
{
    if (FPending) {
        step = std::move(*FPending);
        FPending.reset();
        return true;
    }
    for (;;) {
        const TRecordRead read = FReader.Next();
        if (read == TRecordRead::End)
            return false;
        if (read == TRecordRead::Damaged)
            continue;
        TReplayStep own;
        const bool owned = StepOfEvent(own);
        if (FReader.BeginsSession()) {
            // The anchor comes whatever port or event the line belongs to. If that event is this
            // port's own Open, the one anchor serves for both; a Sent or Received must follow as a
            // step of its own.
            step = {TReplayStep::Anchor, FReader.UtcMs(), {}, Place().line, Place().lineNumber};
            if (owned && own.kind != TReplayStep::Anchor)
                FPending = std::move(own);
            return true;
        }
        if (owned) {
            step = std::move(own);
            return true;
        }
    }
}

void TReplaySteps::Seek(const TRecordPlace &place)
{
    FReader.Seek(place);
    FPending.reset();
}

bool TReplaySteps::StepOfEvent(TReplayStep &step) const
{
    const TRecordPlace &place = Place();
    if (place.port != FPort)
        return false;
    const TRecordLine &event = FReader.Event();
    const auto kind = std::find_if(std::begin(StepKinds), std::end(StepKinds),
                                   [&](const auto &row) { return event.event == row.event; });
    if (kind == std::end(StepKinds))
        return false;
    const bool bytes = kind->kind != TReplayStep::Anchor;
    step = {kind->kind, FReader.UtcMs(), bytes ? event.data.toStdString() : std::string(),
            place.line, place.lineNumber};
    return true;
}
