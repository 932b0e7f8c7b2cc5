#pragma once
// `ks --ask DEVICE`: sends the query once and prints each answer packet, cut by idle time as
// the window cuts them, as a line in the escape notation of the record, so that it can be
// pasted into "ks.ini" or the transmit field.

#include "shell/ShellSupport.h"
#include "session/ConsoleSession.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

class TShellAsk : public QObject {
    Q_OBJECT
public:
    // Waits for `count` packets, `timeoutMs` in all from the send.
    TShellAsk(TConsoleSession &session, const QByteArray &query, int count, int timeoutMs);

    // Sends and waits; the exit status.
    int Run();

private:
    void Receive(int count);
    void PacketEnded();
    void TimedOut();
    void Finish(int status);

    TConsoleSession &FSession;
    QByteArray FQuery;
    int FCount;
    int FPackets = 0;
    QByteArray FPacket; // the packet being received, whole
    QTimer FPacketEnd;  // the packet gap after its last chunk
    QTimer FTimeout;
    QEventLoop FLoop;
    int FStatus = ssDone;
    bool FFinished = false;
};
