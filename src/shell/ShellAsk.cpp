#include "shell/ShellAsk.h"

#include "session/LineKeeper.h"
#include "session/SessionRecord.h"
#include "text/EscapeNotation.h"

TShellAsk::TShellAsk(TConsoleSession &session, const QByteArray &query, int count, int timeoutMs)
    : FSession(session), FQuery(query), FCount(count)
{
    FPacketEnd.setSingleShot(true);
    // A packet has ended once more than the packet gap has passed without a chunk: the next
    // chunk would start a new one.
    FPacketEnd.setInterval(FSession.PacketGap() + 1);
    FTimeout.setSingleShot(true);
    FTimeout.setInterval(timeoutMs);
    connect(&FPacketEnd, &QTimer::timeout, this, &TShellAsk::PacketEnded);
    connect(&FTimeout, &QTimer::timeout, this, &TShellAsk::TimedOut);
    connect(&FSession.Port(), &TComPort::RxChar, this, &TShellAsk::Receive);
    // The line's break, as the window has it: recorded once by the session's keeper, then
    // told here, and the command ends.
    connect(&FSession.Line(), &TLineKeeper::Broke, this, [this](const QByteArray &text) {
        Complain(text);
        Finish(ssBadArguments);
    });
}

int TShellAsk::Run()
{
    TInterrupt interrupt;
    connect(&interrupt, &TInterrupt::Interrupted, this, [this] { Finish(ssInterrupted); });
    try {
        const int written = FSession.Send(FQuery);
        if (written != FQuery.size())
            Complain("the line took " + QByteArray::number(written) + " of the query's " +
                     QByteArray::number(FQuery.size()) + " bytes in time");
    } catch (const std::exception &error) {
        Complain(error.what());
        return ssBadArguments;
    }
    FTimeout.start();
    FLoop.exec();
    return FStatus;
}

void TShellAsk::Receive(int count)
{
    const TConsoleSession::TChunk chunk = FSession.TakeChunk(count);
    if (chunk.newPacket && !FPacket.isEmpty())
        PacketEnded();
    if (FFinished)
        return;
    FPacket += chunk.bytes;
    FPacketEnd.start();
}

void TShellAsk::PacketEnded()
{
    FPacketEnd.stop();
    if (FPacket.isEmpty())
        return;
    Say(stdout, EncodeEscapes(FPacket));
    FPacket.clear();
    if (++FPackets == FCount)
        Finish(ssDone);
}

void TShellAsk::TimedOut()
{
    if (!FPacket.isEmpty()) {
        Say(stdout, EncodeEscapes(FPacket));
        FPacket.clear();
    }
    Complain(QByteArray::number(FPackets) + " of " + QByteArray::number(FCount) +
             " answer packets within " + QByteArray::number(FTimeout.interval()) + " ms");
    Finish(ssNotFound);
}

void TShellAsk::Finish(int status)
{
    FFinished = true;
    FStatus = status;
    FPacketEnd.stop();
    FTimeout.stop();
    FLoop.quit();
}
