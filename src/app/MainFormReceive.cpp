// The receive path: chunks, packets, the answer pane and the status panels.

#include "app/MainForm.h"

#include "app/AnswerPane.h"
#include "app/ByteRendering.h"
#include "app/SessionRecord.h"
#include "app/StatusPanels.h"
#include "text/EscapeNotation.h"

// A chunk as the receive path has taken it in.
struct TKS_MAINFORM::TChunk {
    QByteArray bytes;
    qint64 gap = 0;          // milliseconds since the previous chunk
    bool newPacket = false;  // it starts a packet
    qint64 packetBefore = 0; // bytes of its packet before it
};

void TKS_MAINFORM::ComPortRxChar(int count)
{
    const TChunk chunk = TakeChunk(count);
    // The reply goes out before the chunk is drawn: the scale waits for it, the pane does not.
    // A reply that fails leaves the chunk shown all the same.
    try {
        if (FMode == mdAnswer)
            AnswerQuery();
    } catch (...) {
        ShowChunk(chunk);
        throw;
    }
    ShowChunk(chunk);
}

TKS_MAINFORM::TChunk TKS_MAINFORM::TakeChunk(int count)
{
    TChunk chunk;
    chunk.bytes = ComPort->Read(count);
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
    return chunk;
}

void TKS_MAINFORM::StartPacket()
{
    MAnswer->NewLineAtEnd();
    FPaneLineBytes = 0;
}

void TKS_MAINFORM::ShowChunk(const TChunk &chunk)
{
    StatusBar->SetPanelText(pnGap, QByteArray::number(chunk.gap));
    if (chunk.newPacket)
        StatusBar->SetPanelText(pnText, QByteArray());
    // 50 lines or more leave 49, so that the pane holds at most 50 with the next line
    MAnswer->KeepLastLines(PaneLineLimit - 1);
    if (chunk.newPacket)
        StartPacket();
    const qint64 stored = qBound<qint64>(0, PacketCap - chunk.packetBefore, chunk.bytes.size());
    if (stored > 0)
        StatusBar->AppendPanelText(pnText, RenderBytes(chunk.bytes.left(stored)));
    // A packet's pane line holds it whole up to PacketCap bytes; past the cap the pane line
    // goes on in short lines, since the pane lays out and paints whole lines for every chunk.
    qsizetype done = 0;
    while (done < chunk.bytes.size()) {
        const qint64 lineLimit =
            chunk.packetBefore + done < PacketCap ? PacketCap : EndlessLineBytes;
        if (FPaneLineBytes >= lineLimit) {
            // a chunk never leaves more lines in the pane than its limit
            MAnswer->KeepLastLines(PaneLineLimit - 1);
            StartPacket();
        }
        const qsizetype part =
            std::min<qsizetype>(chunk.bytes.size() - done, lineLimit - FPaneLineBytes);
        MAnswer->WriteAtCaret(RenderBytes(chunk.bytes.mid(done, part)));
        FPaneLineBytes += part;
        done += part;
    }
    // the packet's length with the chunk's bytes in it
    StatusBar->SetPanelText(pnLength, QByteArray::number(FPacketLength));
}

void TKS_MAINFORM::AnswerQuery()
{
    if (FPacketLength <= PacketCap && FPacket == DecodeEscapes(FQuery))
        SendText(DecodeEscapes(FReply));
}

void TKS_MAINFORM::CLSBtnClick()
{
    if (FMode != mdIdle)
        return;
    MAnswer->ClearPane();
    MAnswer->NewLineAtEnd();
}
