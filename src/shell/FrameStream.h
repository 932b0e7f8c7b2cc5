#pragma once
// The frames of a scale in the bytes of a line that is cut into packets by idle time. A packet
// begins at a frame's start as a rule; but a pause inside a frame (a short --gap, a slow scale,
// a busy adapter) starts a packet too. So the bytes not read yet are kept across a packet's
// start: a frame split over packets is read when its end comes, and a frame that begins a
// packet is read also when the bytes kept before it never became a frame. A Toledo frame
// whose CR ends the bytes so far is taken when the next byte, which may be its checksum, or
// the packet's end decides.

#include "scale/ScaleReading.h"

#include <QByteArray>
#include <QList>
#include <vector>

class TFrameStream {
public:
    // The bytes kept when no frame ends in them: more than any frame is long.
    static constexpr qsizetype KeptBytes = 256;

    // Every frame that ended in `bytes`, in order; `newPacket` when a silence came before them
    // (which ends the packet before, and so a frame that waited at its end).
    std::vector<TScaleReading> Add(const QByteArray &bytes, bool newPacket);
    // Whether a frame waits for the packet's end: its CR ended the bytes so far.
    bool AwaitsEnd() const { return FUnread.endsWith('\r'); }
    // The packet has ended (the line was quiet for its gap): the frames that waited for it.
    std::vector<TScaleReading> End();
    // A query goes out: its answer begins at a frame's start, unless a frame is still coming.
    void AnswerComes();

private:
    std::vector<TFrameAt> Read(TBytesEnd end) const;
    // The frames' readings; the bytes up to the last of them are read.
    std::vector<TScaleReading> Take(const std::vector<TFrameAt> &frames);
    void Forget(qsizetype count);

    QByteArray FUnread;
    // Where packets began within FUnread, after its first byte.
    QList<qsizetype> FPacketStarts;
    // The first unread byte may lie inside a frame (the command began while a scale streamed,
    // or no frame ended in the bytes kept): a frame read from it does not count.
    bool FInsideFrame = true;
};
