#include "session/ConsoleSession.h"

#include "session/LineKeeper.h"
#include "session/PortMessages.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"
#include "text/TextUtils.h"

#include <algorithm>

TConsoleSession::TConsoleSession(std::unique_ptr<TComPort> port, std::unique_ptr<TClock> clock,
                                 std::unique_ptr<TRecordWriter> record, QObject *parent)
    : QObject(parent), FPort(std::move(port)), FClock(std::move(clock)),
      FRecord(std::make_unique<TSessionRecord>(std::move(record), *FClock)),
      FLine(std::make_unique<TLineKeeper>(*this))
{
    FLastRxTime = FClock->TimeOfDay();
}

TConsoleSession::~TConsoleSession() = default;

void TConsoleSession::SetMode(TMode value)
{
    FMode = value;
    FRecord->ModeChanged(value);
}

void TConsoleSession::StartRxClock()
{
    FLastRxTime = FClock->TimeOfDay();
}

TConsoleSession::TChunk TConsoleSession::TakeChunk(int count)
{
    TChunk chunk;
    chunk.bytes = FPort->Read(count);
    // one reading of the clock for the gap and the record
    const qint64 stamp = FClock->LocalMsecs();
    const double now = TimeOfDayOf(stamp);
    chunk.gap = MsecsOfDay(now) - MsecsOfDay(FLastRxTime);
    chunk.stamp = stamp;
    FRecord->Received(chunk.bytes, chunk.gap, stamp);
    FLastRxTime = now;
    chunk.newPacket = FMode != mdScan && chunk.gap > FPacketGap;
    if (chunk.newPacket) {
        FPacket.clear();
        FPacketLength = 0;
    }
    chunk.packetBefore = FPacketLength;
    FPacket.append(chunk.bytes.left(std::max<qint64>(0, PacketCap - FPacketLength)));
    FPacketLength += chunk.bytes.size();
    if (FFrameReading)
        chunk.reading = ReadFrameTail(chunk);
    return chunk;
}

// A frame ends at a line end (Toledo's checksum byte follows its CR): only a chunk that brings
// one, or the byte after one, is read, and only the line that its last line end closes, with
// as many bytes before it as any frame has, whatever a stream that never pauses has sent
// before or after; the receive path keeps its pace.
std::optional<TScaleReading> TConsoleSession::ReadFrameTail(const TChunk &chunk)
{
    if (!chunk.newPacket)
        return ReadChunkFrame(chunk);
    // The packet before has ended: a Toledo frame at its very end waited for a checksum byte,
    // and none came.
    std::optional<TScaleReading> ended;
    if (FWindowAwaits)
        ended = ReadLastFrame(FReadWindow,
                              FReadWindowCut ? TBytesStart::MayBeCut : TBytesStart::LineStart);
    FWindowAwaits = false;
    FFrameTail.resize(0);
    std::optional<TScaleReading> reading = ReadChunkFrame(chunk);
    return reading ? reading : ended;
}

std::optional<TScaleReading> TConsoleSession::ReadChunkFrame(const TChunk &chunk)
{
    const QByteArrayView bytes(chunk.bytes);
    if (bytes.isEmpty())
        return std::nullopt;
    const qsizetype lineEnd = std::max(bytes.lastIndexOf('\r'), bytes.lastIndexOf('\n'));
    // the chunk's bytes that belong to the frame read: through its last line end and the byte
    // after it (an LF or a checksum), or the one byte after a CR that ended the bytes before
    qsizetype end = -1;
    if (lineEnd >= 0)
        end = std::min(bytes.size(), lineEnd + 2);
    else if (FFrameTail.endsWith('\r'))
        end = 1;
    if (end < 0) {
        KeepTail(chunk.bytes);
        FWindowAwaits = false;
        return std::nullopt;
    }
    const qsizetype fromChunk = std::min<qsizetype>(end, FrameTailBytes);
    const qsizetype fromTail = std::min<qsizetype>(FrameTailBytes - fromChunk, FFrameTail.size());
    // made in a buffer of its own, which keeps its room: no allocation for each chunk
    FWindow.resize(fromTail + fromChunk);
    std::copy(FFrameTail.cend() - fromTail, FFrameTail.cend(), FWindow.begin());
    std::copy(bytes.begin() + end - fromChunk, bytes.begin() + end, FWindow.begin() + fromTail);
    const bool cut = chunk.packetBefore - fromTail + (end - fromChunk) > 0;
    KeepTail(chunk.bytes);
    // A scale that streams a steady weight sends the same bytes again and again.
    if (FWindow != FReadWindow || cut != FReadWindowCut) {
        std::swap(FWindow, FReadWindow);
        FReadWindowCut = cut;
        FTailReading = ReadLastFrame(
            FReadWindow, cut ? TBytesStart::MayBeCut : TBytesStart::LineStart, TBytesEnd::MayGoOn);
    }
    FWindowAwaits = !FTailReading && FReadWindow.endsWith('\r');
    return FTailReading;
}

void TConsoleSession::KeepTail(const QByteArray &bytes)
{
    FFrameTail.append(
        QByteArrayView(bytes).last(std::min<qsizetype>(bytes.size(), FrameTailBytes)));
    if (FFrameTail.size() > FrameTailBytes)
        FFrameTail.remove(0, FFrameTail.size() - FrameTailBytes);
}

bool TConsoleSession::PacketIsQuery(const QByteArray &query) const
{
    return FPacketLength <= PacketCap && FPacket == query;
}

int TConsoleSession::Send(const QByteArray &bytes)
{
    // A line that broke and has not told yet takes nothing; its break message follows.
    if (!FPort->Connected() && !FPort->Breaking())
        throw ESerialError(NotOpenText(FPort->Port()));
    const int written = FPort->Write(bytes);
    FRecord->Sent(bytes.left(written));
    return written;
}

void TConsoleSession::RecordLine()
{
    FRecord->LineShown(FPort->Port(), FPort->InForce(), FPort->Connected());
}

void TConsoleSession::SetLine(const TLineSettings &settings)
{
    try {
        FPort->SetBaudRate(settings.baudRate);
        FPort->SetParity(settings.parity);
        FPort->SetDataBits(settings.dataBits);
        FPort->SetStopBits(settings.stopBits);
    } catch (const ESerialError &) {
        // what went through before the refused value is on the line now
        RecordLine();
        throw;
    }
}

void TConsoleSession::ScanStep(int b, int p, int d, int s)
{
    // what the last step sent goes out at the settings it was sent at, not garbled at these
    FPort->Drain();
    SetLine({BaudRateFromName(WordAt(qint8(b), ScanLists::BaudRates)),
             ParityFromName(WordAt(qint8(p), ScanLists::Parities)),
             DataBitsFromName(WordAt(qint8(d), ScanLists::DataBits)),
             StopBitsFromName(WordAt(qint8(s), ScanLists::StopBits))});
    FPacket.clear();
    FPacketLength = 0;
    FFrameTail.clear();
    FWindowAwaits = false;
}

bool TConsoleSession::ScanCheck(const QByteArray &fragment) const
{
    return !fragment.isEmpty() && FPacket.contains(fragment);
}

std::optional<TScaleReading> TConsoleSession::ScanReading() const
{
    return ReadLastFrame(FPacket);
}
