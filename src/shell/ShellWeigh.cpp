#include "shell/ShellWeigh.h"

#include "session/LineKeeper.h"
#include "shell/ReadingText.h"
#include "text/EscapeNotation.h"

#include <QScopeGuard>
#include <cerrno>
#include <cstring>

TShellWeigh::TShellWeigh(TConsoleSession &session, const TShellTerminal &terminal,
                         const TStopSignals &stop, const TWeighOptions &options,
                         QDeadlineTimer &deadline)
    : FSession(session), FTerminal(terminal), FStop(stop), FOptions(options),
      FWeighings(options.weighingSteps), FDeadline(deadline)
{
    FTimeout.setSingleShot(true);
    // a time-out told in milliseconds never comes early
    FTimeout.setTimerType(Qt::PreciseTimer);
    FTimeout.setInterval(FOptions.timeoutMs);
    FEvery.setInterval(FOptions.everyMs);
    FPacketEnd.setSingleShot(true);
    FPacketEnd.setTimerType(Qt::PreciseTimer);
    connect(&FTimeout, &QTimer::timeout, this, &TShellWeigh::TimedOut);
    connect(&FEvery, &QTimer::timeout, this, &TShellWeigh::Ask);
    connect(&FPacketEnd, &QTimer::timeout, this, &TShellWeigh::PacketEnded);
    connect(&FSession.Port(), &TComPort::RxChar, this, &TShellWeigh::Receive);
    connect(&FSession.Line(), &TLineKeeper::Broke, this, [this](const QByteArray &text) {
        if (FFinished)
            return;
        FTerminal.Complain(text);
        Finish(ssBadArguments);
    });
    connect(&FStop, &TStopSignals::Stopped, this,
            [this](int number) { Finish(TStopSignals::ExitStatus(number)); });
}

int TShellWeigh::Run()
{
    if (FStop.Caught() != 0)
        return TStopSignals::ExitStatus(FStop.Caught());
    if (FOptions.csv)
        Print(ReadingCsvHeader(FOptions.dialect) + '\n');
    RestartTimeout();
    if (!FOptions.query.isEmpty() && Ask())
        FEvery.start();
    if (!FFinished)
        FLoop.exec();
    return FStatus;
}

void TShellWeigh::Receive(int count)
{
    const TConsoleSession::TChunk chunk = FSession.TakeChunk(count);
    if (FFinished || chunk.bytes.isEmpty())
        return;
    if (FCame.size() < ShownBytes)
        FCame += chunk.bytes.left(ShownBytes - FCame.size());
    FCameCount += chunk.bytes.size();
    for (const TScaleReading &reading : FFrames.Add(chunk.bytes, chunk.newPacket)) {
        Take(chunk.stamp, reading);
        if (FFinished)
            return;
    }
    // a chunk later than the gap starts a packet, so the packet has ended just past it
    if (FFrames.AwaitsEnd())
        FPacketEnd.start(FSession.PacketGap() + 1);
    else
        FPacketEnd.stop();
}

void TShellWeigh::PacketEnded()
{
    const qint64 stamp = FSession.Clock().LocalMsecs();
    for (const TScaleReading &reading : FFrames.End()) {
        Take(stamp, reading);
        if (FFinished)
            return;
    }
}

// The wait for the next reading starts again, and a query's write ends with it.
void TShellWeigh::RestartTimeout()
{
    FTimeout.start();
    FDeadline = QDeadlineTimer(FOptions.timeoutMs, Qt::PreciseTimer);
}

void TShellWeigh::Take(qint64 stamp, const TScaleReading &reading)
{
    if (HeldBack(reading)) {
        ++FUnprinted;
        FLastUnprinted = reading;
        // one value per weighing: a scale at rest still talks, and the wait is for the scale,
        // not for the next weighing
        if (FOptions.weighingSteps > 0)
            RestartTimeout();
        return;
    }
    Print((FOptions.csv ? ReadingCsvLine(stamp, reading, FOptions.dialect)
                        : ReadingLine(stamp, reading)) +
          '\n');
    if (FFinished)
        return;
    RestartTimeout();
    if (++FPrinted == FOptions.count)
        Finish(ssDone);
}

bool TShellWeigh::HeldBack(const TScaleReading &reading)
{
    if (FOptions.weighingSteps > 0)
        return !FWeighings.Report(reading);
    return FOptions.stable && (!reading.stable || reading.checksumFailed);
}

bool TShellWeigh::Ask()
{
    FFrames.AnswerComes();
    int written = 0;
    FWriting = true;
    const auto done = qScopeGuard([this] { FWriting = false; });
    try {
        written = FSession.Send(FOptions.query);
    } catch (const std::exception &error) {
        FTerminal.Complain(error.what());
        Finish(ssBadArguments);
        return false;
    }
    // a signal gives a slow write up
    if (FStop.Caught() != 0)
        Finish(TStopSignals::ExitStatus(FStop.Caught()));
    if (!FFinished && written != FOptions.query.size())
        FTerminal.Complain(
            ShortWriteText(written, FOptions.query.size(), FDeadline, FOptions.timeoutMs));
    // the time that ran out during the write is told after what went out
    FWriting = false;
    if (!FFinished && (FTimedOutInWrite || FDeadline.hasExpired()))
        TimedOut();
    return !FFinished;
}

// No reading for the time-out: the end of the readings when some came, else the message.
void TShellWeigh::TimedOut()
{
    FTimedOutInWrite = FWriting;
    if (FWriting)
        return;
    if (FPrinted > 0) {
        Finish(ssDone);
        return;
    }
    FTerminal.Complain(NothingText());
    Finish(ssNotFound);
}

QByteArray TShellWeigh::NothingText() const
{
    const QByteArray within = " within " + QByteArray::number(FOptions.timeoutMs) + " ms";
    if (FLastUnprinted && FOptions.weighingSteps > 0)
        return "no weighing (a stable weight more than " +
               QByteArray::number(FOptions.weighingSteps) +
               " display steps from zero) before the scale was silent for " +
               QByteArray::number(FOptions.timeoutMs) + " ms (" + QByteArray::number(FUnprinted) +
               " readings, the last " + ShortReading(*FLastUnprinted) + ")";
    if (FLastUnprinted)
        return "no stable reading" + within + " (" + QByteArray::number(FUnprinted) +
               " others, the last " + ShortReading(*FLastUnprinted) + ")";
    if (FCameCount == 0)
        return "nothing came" + within;
    QByteArray text = "no frame of a known scale format" + within + "; what came (" +
                      QByteArray::number(FCameCount) + " bytes): " + EncodeEscapes(FCame);
    if (FCameCount > FCame.size())
        text += " ...";
    return text;
}

// A reader that is gone ends the command as its signal would; any other failure is told.
void TShellWeigh::Print(const QByteArray &text)
{
    if (FFinished)
        return;
    if (const int status = FTerminal.Output(text))
        Finish(status);
}

void TShellWeigh::Finish(int status)
{
    if (FFinished)
        return;
    FFinished = true;
    FStatus = status;
    FEvery.stop();
    FTimeout.stop();
    FPacketEnd.stop();
    FLoop.quit();
}
