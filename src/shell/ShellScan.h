#pragma once
// `ks --scan DEVICE`: the 120 line settings in the window's order, each checked with the
// window's check, from the shell. Prints the settings of the first find (of every find with
// --all) on standard output, progress on standard error.

#include "shell/ShellSupport.h"
#include "session/ConsoleSession.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

class TScanThread;

class TShellScan : public QObject {
    Q_OBJECT
public:
    TShellScan(TConsoleSession &session, const TShellQuery &query, int delayMs, bool all);
    ~TShellScan() override;

    // Runs the scan to its end; the exit status.
    int Run();

private:
    bool Step(int b, int p, int d, int s);
    bool Check(bool &found);
    void Done();
    void Progress();
    // Ends the progress bar's line on a terminal before anything else is said.
    void EndBar();
    void Finish(int status);

    TConsoleSession &FSession;
    TShellQuery FQuery;
    qint32 FDelayMs;
    bool FAll;
    bool FOnTerminal;
    bool FBarShown = false;
    int FCombination = 0;
    QList<QByteArray> FFinds;
    QPointer<TScanThread> FThread;
    QEventLoop FLoop;
    int FStatus = ssDone;
};
