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
// one, or the byte after one, is read, and only the packet's last bytes, whatever a stream
// that never pauses has sent before; the receive path keeps its pace.
std::optional<TScaleReading> TConsoleSession::ReadFrameTail(const TChunk &chunk)
{
    if (chunk.newPacket)
        FFrameTail.clear();
    const bool afterLineEnd = FFrameTail.endsWith('\r');
    FFrameTail.append(chunk.bytes.right(FrameTailBytes));
    if (FFrameTail.size() > FrameTailBytes)
        FFrameTail.remove(0, FFrameTail.size() - FrameTailBytes);
    const bool lineEnd = chunk.bytes.contains('\r') || chunk.bytes.contains('\n');
    if (!lineEnd && !afterLineEnd)
        return std::nullopt;
    // A scale that streams a steady weight sends the same bytes again and again.
    if (FFrameTail != FReadTail) {
        // copied into a buffer of its own: shared, the next chunk's append would copy the tail
        // into a new one, an allocation for every chunk of a moving weight
        FReadTail.resize(FFrameTail.size());
        std::copy(FFrameTail.cbegin(), FFrameTail.cend(), FReadTail.begin());
        FTailReading = ReadLastFrame(FFrameTail);
    }
    return FTailReading;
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
}

bool TConsoleSession::ScanCheck(const QByteArray &fragment) const
{
    return !fragment.isEmpty() && FPacket.contains(fragment);
}

std::optional<TScaleReading> TConsoleSession::ScanReading() const
{
    return ReadLastFrame(FPacket);
}
