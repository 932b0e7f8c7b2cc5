// The receive path: chunks, packets, the answer pane and the status panels.

#include "app/MainForm.h"

#include "app/AnswerPane.h"
#include "app/ByteRendering.h"
#include "app/EscapeNotation.h"
#include "app/StatusPanels.h"

void TKS_MAINFORM::ComPortRxChar(int count)
{
    const QByteArray chunk = ComPort->Read(count);
    const double now = FClock->TimeOfDay();
    const qint64 gap = MsecsOfDay(now) - MsecsOfDay(FLastRxTime);
    StatusBar->SetPanelText(pnGap, QByteArray::number(gap));
    FLastRxTime = now;
    const bool newPacket = FMode != mdScan && gap > FPacketGap;
    if (newPacket) {
        FPacket.clear();
        FPacketLength = 0;
        StatusBar->SetPanelText(pnText, QByteArray());
    }
    // 50 lines or more leave 49, so that the pane holds at most 50 with the next line
    MAnswer->KeepLastLines(PaneLineLimit - 1);
    if (newPacket)
        StartPacket();
    ShowChunk(chunk);
    // taken with the chunk's bytes, so that the panel shows the packet's true length
    StatusBar->SetPanelText(pnLength, QByteArray::number(FPacketLength));
    if (FMode == mdAnswer)
        AnswerQuery();
}

void TKS_MAINFORM::StartPacket()
{
    MAnswer->NewLineAtEnd();
    FPaneLineBytes = 0;
}

void TKS_MAINFORM::ShowChunk(const QByteArray &chunk)
{
    const qint64 stored = qBound<qint64>(0, PacketCap - FPacketLength, chunk.size());
    if (stored > 0) {
        const QByteArray kept = chunk.left(stored);
        FPacket.append(kept);
        StatusBar->AppendPanelText(pnText, RenderBytes(kept));
    }
    // A packet's pane line holds it whole up to PacketCap bytes; past the cap the pane line
    // goes on in short lines, since the pane lays out and paints whole lines for every chunk.
    qsizetype done = 0;
    while (done < chunk.size()) {
        const qint64 lineLimit = FPacketLength + done < PacketCap ? PacketCap : EndlessLineBytes;
        if (FPaneLineBytes >= lineLimit) {
            // a chunk never leaves more lines in the pane than its limit
            MAnswer->KeepLastLines(PaneLineLimit - 1);
            StartPacket();
        }
        const qsizetype part = std::min<qsizetype>(chunk.size() - done, lineLimit - FPaneLineBytes);
        MAnswer->WriteAtCaret(RenderBytes(chunk.mid(done, part)));
        FPaneLineBytes += part;
        done += part;
    }
    FPacketLength += chunk.size();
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
