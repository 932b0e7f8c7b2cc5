#include "shell/ShellWeigh.h"

#include "session/LineKeeper.h"
#include "shell/ReadingText.h"
#include "text/EscapeNotation.h"

#include <cerrno>
#include <cstring>

TShellWeigh::TShellWeigh(TConsoleSession &session, const TShellTerminal &terminal,
                         const TStopSignals &stop, const TWeighOptions &options)
    : FSession(session), FTerminal(terminal), FStop(stop), FOptions(options)
{
    FTimeout.setSingleShot(true);
    // a time-out told in milliseconds never comes early
    FTimeout.setTimerType(Qt::PreciseTimer);
    FTimeout.setInterval(FOptions.timeoutMs);
    FEvery.setInterval(FOptions.everyMs);
    connect(&FTimeout, &QTimer::timeout, this, &TShellWeigh::TimedOut);
    connect(&FEvery, &QTimer::timeout, this, &TShellWeigh::Ask);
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
        Print(ReadingCsvHeader() + '\n');
    FTimeout.start();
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
    // a packet begins after a silence: at a frame's start
    if (chunk.newPacket) {
        FUnread.clear();
        FInsideFrame = false;
    }
    FUnread += chunk.bytes;
    ReadPacket(FSession.Clock().LocalMsecs());
}

void TShellWeigh::ReadPacket(qint64 stamp)
{
    const std::vector<TFrameAt> frames = ReadFrames(FUnread);
    qsizetype read = 0;
    for (const TFrameAt &frame : frames) {
        if (frame.start == 0 && FInsideFrame)
            continue;
        Take(stamp, frame.reading);
        read = frame.end;
        if (FFinished)
            return;
    }
    if (read > 0) {
        FUnread.remove(0, read);
        FInsideFrame = false;
    } else if (FUnread.size() > KeptBytes) {
        // no frame is this long: what is left may begin inside one
        FUnread.remove(0, FUnread.size() - KeptBytes);
        FInsideFrame = true;
    }
}

void TShellWeigh::Take(qint64 stamp, const TScaleReading &reading)
{
    if (FOptions.stable && (!reading.stable || reading.checksumFailed)) {
        ++FUnprinted;
        FLastUnprinted = reading;
        return;
    }
    Print((FOptions.csv ? ReadingCsvLine(stamp, reading) : ReadingLine(stamp, reading)) + '\n');
    if (FFinished)
        return;
    FTimeout.start();
    if (++FPrinted == FOptions.count)
        Finish(ssDone);
}

bool TShellWeigh::Ask()
{
    // an answer begins at a frame's start, unless bytes of a frame are still coming
    if (FUnread.isEmpty())
        FInsideFrame = false;
    try {
        FSession.Send(FOptions.query);
    } catch (const std::exception &error) {
        FTerminal.Complain(error.what());
        Finish(ssBadArguments);
        return false;
    }
    // a signal gives a slow write up
    if (FStop.Caught() != 0)
        Finish(TStopSignals::ExitStatus(FStop.Caught()));
    return !FFinished;
}

// No reading for the time-out: the end of the readings when some came, else the message.
void TShellWeigh::TimedOut()
{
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
    FLoop.quit();
}
