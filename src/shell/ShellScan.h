#pragma once
// `ks --scan DEVICE`: the line settings in the window's order, each checked with the window's
// check, from the shell. Prints the settings of the first find (of every find with --all) on
// standard output, progress on standard error. Without a fragment (--any, or a profile that has
// none) a find is a frame of a known scale format: at each combination the scan listens first,
// sends the formats' read-only requests only where nothing came, and a find is printed with its
// format.

#include "session/ConsoleSession.h"
#include "session/RequestRound.h"
#include "shell/ShellProgress.h"
#include "shell/ShellSupport.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <functional>

class TScanThread;

class TShellScan : public QObject {
    Q_OBJECT
public:
    // Without a fragment, for any frame of a known scale format; the query is then not sent.
    TShellScan(TConsoleSession &session, const TShellTerminal &terminal, const TStopSignals &stop,
               const TShellQuery &query, int delayMs, bool all);
    ~TShellScan() override;

    // Runs the scan to its end; the exit status.
    int Run();

private:
    bool Step(int b, int p, int d, int s);
    bool Check(bool &found);
    // What the combination found, for standard output; empty when nothing.
    QByteArray Find() const;
    bool SendRequest(const QByteArray &request);
    bool OnTheLine(const std::function<void()> &work);
    void Done();
    // A find on standard output, the bar cleared first.
    void PrintFind(const QByteArray &settings);
    // Where the scan is: the settings and the combination's place, for a message.
    QByteArray Place() const;
    void Finish(int status);

    TConsoleSession &FSession;
    const TShellTerminal &FTerminal;
    const TStopSignals &FStop;
    TShellQuery FQuery;
    qint32 FDelayMs;
    bool FAll;
    int FCombinations;
    TShellProgress FProgress;
    bool FAny;
    TRequestRound FRound;
    int FCombination = 0;
    QList<QByteArray> FFinds;
    QPointer<TScanThread> FThread;
    QEventLoop FLoop;
    int FStatus = ssDone;
    bool FFinished = false;
};
