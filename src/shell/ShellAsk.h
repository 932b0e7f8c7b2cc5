#pragma once
// `ks --ask DEVICE`: sends the query once and prints each answer packet, cut by idle time as
// the window cuts them, as a line in the escape notation of the record, so that it can be
// pasted into "ks.ini" or the transmit field. A packet is printed while it comes, so that a
// scale that never pauses takes no more memory than one that does.

#include "session/ConsoleSession.h"
#include "shell/ShellSupport.h"
#include "text/EscapeNotation.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

class TShellAsk : public QObject {
    Q_OBJECT
public:
    // Waits for `count` packets, `timeoutMs` in all from the send's start, the write
    // included: `deadline` is set to its end, and the session's writes end there too.
    TShellAsk(TConsoleSession &session, const TShellTerminal &terminal, const TStopSignals &stop,
              const QByteArray &query, int count, int timeoutMs, QDeadlineTimer &deadline);

    // Sends and waits; the exit status.
    int Run();

private:
    bool Send();
    void Receive(int count);
    void PacketEnded();
    void TimedOut();
    void LineBroke(const QByteArray &text);
    void Stopped(int number);
    // Ends the line of the packet in progress; whether there was one.
    bool EndPacketLine();
    void Print(const QByteArray &text);
    void Finish(int status);

    TConsoleSession &FSession;
    const TShellTerminal &FTerminal;
    const TStopSignals &FStop;
    QByteArray FQuery;
    int FCount;
    int FTimeoutMs;
    QDeadlineTimer &FDeadline;
    int FPackets = 0;
    bool FInPacket = false; // a packet's line is being printed
    TEscapeStream FEscapes;
    QTimer FPacketEnd; // the packet gap after its last chunk
    QTimer FTimeout;
    QEventLoop FLoop;
    int FStatus = ssDone;
    bool FFinished = false;
};
