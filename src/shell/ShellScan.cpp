#include "shell/ShellScan.h"

#include "session/LineKeeper.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"

#include <cerrno>
#include <cstring>

TShellScan::TShellScan(TConsoleSession &session, const TShellTerminal &terminal,
                       const TStopSignals &stop, const TShellQuery &query, int delayMs, bool all)
    : FSession(session), FTerminal(terminal), FStop(stop), FQuery(query), FDelayMs(delayMs),
      FAll(all), FCombinations(ScanCombinations()), FProgress(FCombinations)
{
    connect(&FSession.Port(), &TComPort::RxChar, this,
            [this](int count) { FSession.TakeChunk(count); });
    // The line's break, as the window has it: recorded once by the session's keeper, then
    // told here with where the scan was, and the command ends.
    connect(&FSession.Line(), &TLineKeeper::Broke, this, [this](const QByteArray &text) {
        if (FFinished)
            return;
        FProgress.Clear();
        FTerminal.Complain("the scan stopped at " + Place() + ": " + text);
        Finish(ssBadArguments);
    });
    connect(&FStop, &TStopSignals::Stopped, this, [this](int number) {
        FProgress.Clear();
        Finish(TStopSignals::ExitStatus(number));
    });
}

TShellScan::~TShellScan()
{
    if (FThread) {
        FThread->Cancel();
        FThread->wait();
        delete FThread.data();
    }
}

int TShellScan::Run()
{
    if (FStop.Caught() != 0)
        return TStopSignals::ExitStatus(FStop.Caught());
    FSession.SetMode(mdScan);
    TScanThread::TSteps steps;
    steps.Step = [this](int b, int p, int d, int s) { return Step(b, p, d, s); };
    steps.Check = [this](bool &found) { return Check(found); };
    steps.Done = [this] { Done(); };
    FThread = new TScanThread(this, std::move(steps), FDelayMs);
    FThread->start(QThread::LowPriority);
    if (!FFinished)
        FLoop.exec();
    // A signal or a broken line: every wait of the worker ends now, and no step follows.
    FThread->Cancel();
    FThread->wait();
    delete FThread.data();
    FSession.SetMode(mdIdle);
    FProgress.Clear();
    return FStatus;
}

bool TShellScan::Step(int b, int p, int d, int s)
{
    if (FFinished)
        return false;
    try {
        FSession.ScanStep(b, p, d, s);
        FSession.RecordLine();
        ++FCombination;
        FProgress.Show(FCombination, PortSettingsText(FSession.Port().Settings()));
        FSession.Send(FQuery.query);
    } catch (const std::exception &error) {
        FProgress.Clear();
        FTerminal.Complain("the scan stopped at " + Place() + ": " + error.what());
        Finish(ssBadArguments);
    }
    // a signal gives a slow write up
    if (FStop.Caught() != 0)
        Finish(TStopSignals::ExitStatus(FStop.Caught()));
    return !FFinished;
}

bool TShellScan::Check(bool &found)
{
    found = false;
    if (FFinished || !FSession.ScanCheck(FQuery.fragment))
        return !FFinished;
    const QByteArray settings = PortSettingsText(FSession.Port().Settings());
    FFinds << settings;
    if (FAll)
        PrintFind(settings);
    found = !FAll;
    return !FFinished;
}

void TShellScan::Done()
{
    FProgress.Clear();
    if (FFinished)
        return;
    if (FFinds.isEmpty()) {
        FTerminal.Complain("no setting answered with \"" + FQuery.fragment + "\" (" +
                           QByteArray::number(FCombination) + " of " +
                           QByteArray::number(FCombinations) + " tried)");
        Finish(ssNotFound);
        return;
    }
    if (!FAll)
        PrintFind(FFinds.first());
    Finish(FStatus);
}

void TShellScan::PrintFind(const QByteArray &settings)
{
    FProgress.Clear();
    int failure = 0;
    if (FFinished || FTerminal.Print(settings + '\n', failure))
        return;
    if (failure != EPIPE)
        FTerminal.Complain("cannot write the standard output: " +
                           QByteArray(std::strerror(failure)));
    Finish(failure == EPIPE ? TStopSignals::ExitStatus(SIGPIPE) : ssBadArguments);
}

QByteArray TShellScan::Place() const
{
    return PortSettingsText(FSession.Port().Settings()) + " (" + QByteArray::number(FCombination) +
           " of " + QByteArray::number(FCombinations) + ")";
}

void TShellScan::Finish(int status)
{
    if (FFinished)
        return;
    FFinished = true;
    FStatus = status;
    FLoop.quit();
}
