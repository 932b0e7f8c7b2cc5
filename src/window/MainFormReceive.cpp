// The receive path: chunks, packets, the answer pane and the status panels.

#include "window/MainForm.h"

#include "text/EscapeNotation.h"
#include "window/AnswerPane.h"
#include "window/ByteRendering.h"
#include "window/StatusPanels.h"

void TKS_MAINFORM::ComPortRxChar(int count)
{
    const TConsoleSession::TChunk chunk = FSession->TakeChunk(count);
    // The reply goes out before the chunk is drawn: the scale waits for it, the pane does not.
    // A reply that fails leaves the chunk shown all the same.
    try {
        if (Mode() == mdAnswer)
            AnswerQuery();
    } catch (...) {
        ShowChunk(chunk);
        throw;
    }
    ShowChunk(chunk);
}

void TKS_MAINFORM::StartPacket()
{
    MAnswer->NewLineAtEnd();
    FPaneLineBytes = 0;
}

void TKS_MAINFORM::ShowChunk(const TConsoleSession::TChunk &chunk)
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
    StatusBar->SetPanelText(pnLength, QByteArray::number(FSession->PacketLength()));
    ShowReading(chunk);
}

// A chunk that completes no frame leaves the last reading as it was, for a while; a scale that
// streams repeats the same reading, which is not drawn again.
void TKS_MAINFORM::ShowReading(const TConsoleSession::TChunk &chunk)
{
    if (chunk.reading) {
        TraceReading(*chunk.reading, chunk.stamp);
        FReadingStamp = chunk.stamp;
        const QByteArray shown = ShortReading(*chunk.reading);
        if (StatusBar->PanelText(pnReading) != shown)
            StatusBar->SetPanelText(pnReading, shown);
    } else if (chunk.stamp - FReadingStamp > ReadingStaleMs) {
        ClearReading();
    }
}

void TKS_MAINFORM::ClearReading()
{
    if (!StatusBar->PanelText(pnReading).isEmpty())
        StatusBar->SetPanelText(pnReading, QByteArray());
}

void TKS_MAINFORM::AnswerQuery()
{
    if (FSession->PacketIsQuery(DecodeEscapes(FQuery)))
        SendText(DecodeEscapes(FReply));
}

void TKS_MAINFORM::CLSBtnClick()
{
    if (Mode() != mdIdle)
        return;
    MAnswer->ClearPane();
    MAnswer->NewLineAtEnd();
    ClearReading();
}
