#include "shell/FrameStream.h"

std::vector<TScaleReading> TFrameStream::Add(const QByteArray &bytes, bool newPacket)
{
    std::vector<TScaleReading> readings;
    if (newPacket && AwaitsEnd())
        readings = End();
    if (newPacket && FUnread.isEmpty())
        FInsideFrame = false;
    else if (newPacket)
        FPacketStarts.append(FUnread.size());
    FUnread += bytes;
    const std::vector<TFrameAt> frames = Read(TBytesEnd::MayGoOn);
    for (TScaleReading &reading : Take(frames))
        readings.push_back(std::move(reading));
    if (frames.empty() && FUnread.size() > KeptBytes) {
        // no frame is this long: what is left may begin inside one
        Forget(FUnread.size() - KeptBytes);
        FInsideFrame = true;
    }
    return readings;
}

std::vector<TScaleReading> TFrameStream::End()
{
    return Take(Read(TBytesEnd::PacketEnd));
}

std::vector<TScaleReading> TFrameStream::Take(const std::vector<TFrameAt> &frames)
{
    std::vector<TScaleReading> readings;
    for (const TFrameAt &frame : frames)
        readings.push_back(frame.reading);
    if (!frames.empty()) {
        Forget(frames.back().end);
        FInsideFrame = false;
    }
    return readings;
}

void TFrameStream::AnswerComes()
{
    if (FUnread.isEmpty())
        FInsideFrame = false;
}

// A frame may begin where the kept bytes begin, at a line's start, or where a packet began.
// The earliest start that gives a frame counts: the frames read from there on, unless the
// first of them begins after the next packet's start, which may hold one that a read over
// the bytes before it does not see (a frame glued to what never became one).
std::vector<TFrameAt> TFrameStream::Read(TBytesEnd end) const
{
    QList<qsizetype> starts{0};
    starts += FPacketStarts;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        std::vector<TFrameAt> frames = ReadFrames(QByteArrayView(FUnread).sliced(starts[i]), end);
        if (i == 0 && FInsideFrame && !frames.empty() && frames.front().start == 0)
            frames.erase(frames.begin());
        for (TFrameAt &frame : frames) {
            frame.start += starts[i];
            frame.end += starts[i];
        }
        const bool last = i + 1 == starts.size();
        if (!frames.empty() && (last || frames.front().start < starts[i + 1]))
            return frames;
    }
    return {};
}

void TFrameStream::Forget(qsizetype count)
{
    FUnread.remove(0, count);
    QList<qsizetype> starts;
    for (const qsizetype start : FPacketStarts) {
        if (start > count)
            starts.append(start - count);
    }
    FPacketStarts = starts;
}
