#include "shell/ShellAsk.h"

#include "session/LineKeeper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

TShellAsk::TShellAsk(TConsoleSession &session, const TShellTerminal &terminal,
                     const TStopSignals &stop, const QByteArray &query, int count, int timeoutMs,
                     QDeadlineTimer &deadline)
    : FSession(session), FTerminal(terminal), FStop(stop), FQuery(query), FCount(count),
      FTimeoutMs(timeoutMs), FDeadline(deadline)
{
    FPacketEnd.setSingleShot(true);
    // A packet has ended once more than the packet gap has passed without a chunk: the next
    // chunk would start a new one.
    FPacketEnd.setInterval(FSession.PacketGap() + 1);
    FTimeout.setSingleShot(true);
    // a time-out told in milliseconds never comes early
    FTimeout.setTimerType(Qt::PreciseTimer);
    connect(&FPacketEnd, &QTimer::timeout, this, &TShellAsk::PacketEnded);
    connect(&FTimeout, &QTimer::timeout, this, &TShellAsk::TimedOut);
    connect(&FSession.Port(), &TComPort::RxChar, this, &TShellAsk::Receive);
    // The line's break, as the window has it: recorded once by the session's keeper, after
    // every byte read before it.
    connect(&FSession.Line(), &TLineKeeper::Broke, this, &TShellAsk::LineBroke);
    connect(&FStop, &TStopSignals::Stopped, this, &TShellAsk::Stopped);
}

int TShellAsk::Run()
{
    FDeadline = QDeadlineTimer(FTimeoutMs, Qt::PreciseTimer);
    if (!Send())
        return FStatus;
    FTimeout.start(int(std::max<qint64>(0, FDeadline.remainingTime())));
    FLoop.exec();
    return FStatus;
}

bool TShellAsk::Send()
{
    int written = 0;
    try {
        written = FSession.Send(FQuery);
    } catch (const std::exception &error) {
        FTerminal.Complain(error.what());
        Finish(ssBadArguments);
        return false;
    }
    // a signal gives the write up
    if (FStop.Caught() != 0)
        Stopped(FStop.Caught());
    if (FFinished)
        return false;
    if (written == FQuery.size())
        return true;
    FTerminal.Complain(ShortWriteText(written, FQuery.size(), FDeadline, FTimeoutMs));
    // the time ran out before the query was out: no answer is waited for
    if (FDeadline.hasExpired())
        Finish(ssNotFound);
    return !FFinished;
}

void TShellAsk::Receive(int count)
{
    const TConsoleSession::TChunk chunk = FSession.TakeChunk(count);
    if (FFinished || chunk.bytes.isEmpty())
        return;
    if (chunk.newPacket)
        PacketEnded();
    if (FFinished)
        return;
    FInPacket = true;
    Print(FEscapes.Add(chunk.bytes));
    FPacketEnd.start();
}

void TShellAsk::PacketEnded()
{
    FPacketEnd.stop();
    if (!EndPacketLine())
        return;
    if (++FPackets == FCount)
        Finish(ssDone);
}

void TShellAsk::TimedOut()
{
    const bool cut = EndPacketLine();
    if (FFinished)
        return;
    QByteArray message = QByteArray::number(FPackets) + " of " + QByteArray::number(FCount) +
                         " answer packets within " + QByteArray::number(FTimeoutMs) + " ms";
    if (cut)
        message += ", and one more that was still coming (printed last)";
    FTerminal.Complain(message);
    Finish(ssNotFound);
}

void TShellAsk::LineBroke(const QByteArray &text)
{
    if (FFinished)
        return;
    EndPacketLine();
    FTerminal.Complain(text);
    Finish(ssBadArguments);
}

void TShellAsk::Stopped(int number)
{
    if (FFinished)
        return;
    EndPacketLine();
    Finish(TStopSignals::ExitStatus(number));
}

bool TShellAsk::EndPacketLine()
{
    if (!FInPacket)
        return false;
    FInPacket = false;
    Print(FEscapes.End() + '\n');
    return true;
}

// A reader that is gone ends the command as its signal would; any other failure is told.
void TShellAsk::Print(const QByteArray &text)
{
    if (FFinished)
        return;
    if (const int status = FTerminal.Output(text))
        Finish(status);
}

void TShellAsk::Finish(int status)
{
    if (FFinished)
        return;
    FFinished = true;
    FStatus = status;
    FPacketEnd.stop();
    FTimeout.stop();
    FLoop.quit();
}
