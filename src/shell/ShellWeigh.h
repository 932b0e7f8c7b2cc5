#pragma once
// `ks --weigh DEVICE`: the scale's readings, one a line as they come (or as CSV), for a person
// watching the weight and for a script that wants the stable weight with its time. The bytes
// are cut into packets by idle time as the window cuts them; every complete frame of a known
// format in a packet is a reading, also many in the one packet of a scale that never pauses.

#include "session/ConsoleSession.h"
#include "shell/FrameStream.h"
#include "shell/ReadingText.h"
#include "shell/ShellSupport.h"
#include "shell/Weighings.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

struct TWeighOptions {
    QByteArray query; // bytes; empty: listen
    int everyMs = 0;  // the query's interval
    bool csv = false;
    TCsvDialect dialect = TCsvDialect::Comma;
    bool stable = false; // only stable readings
    // only the first stable reading of each weighing; a new one when the weight moved more
    // than so many display steps, or came back to zero (0: every reading)
    int weighingSteps = 0;
    int count = 0;     // readings to print; 0 no limit
    int timeoutMs = 0; // the longest wait for the next reading, a query's write included
};

class TShellWeigh : public QObject {
    Q_OBJECT
public:
    // What is shown of what came, when no reading did.
    static constexpr int ShownBytes = 64;

    // `deadline` is where the wait for the next reading ends; the session's writes end there
    // too.
    TShellWeigh(TConsoleSession &session, const TShellTerminal &terminal, const TStopSignals &stop,
                const TWeighOptions &options, QDeadlineTimer &deadline);

    // Reads until the count, the time-out, a signal or a broken line; the exit status.
    int Run();

private:
    void Receive(int count);
    void PacketEnded();
    void RestartTimeout();
    void Take(qint64 stamp, const TScaleReading &reading);
    // Not printed: moving with --stable; with --per-weighing, all but a weighing's first.
    bool HeldBack(const TScaleReading &reading);
    bool Ask();
    void TimedOut();
    void Print(const QByteArray &text);
    QByteArray NothingText() const;
    void Finish(int status);

    TConsoleSession &FSession;
    const TShellTerminal &FTerminal;
    const TStopSignals &FStop;
    TWeighOptions FOptions;
    TWeighings FWeighings;
    QDeadlineTimer &FDeadline;
    TFrameStream FFrames;
    int FPrinted = 0;
    int FUnprinted = 0; // readings left out by --stable
    std::optional<TScaleReading> FLastUnprinted;
    QByteArray FCame; // the first bytes that came, for the message when no reading did
    qint64 FCameCount = 0;
    QTimer FEvery;
    QTimer FTimeout;
    // The line quiet for the packet gap after a frame that waits for the packet's end.
    QTimer FPacketEnd;
    QEventLoop FLoop;
    int FStatus = ssDone;
    bool FFinished = false;
    // A query is being written: the time-out is told once the write has ended, after what
    // went out.
    bool FWriting = false;
    bool FTimedOutInWrite = false;
};
