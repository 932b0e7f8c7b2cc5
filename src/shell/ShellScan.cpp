#include "shell/ShellScan.h"

#include "session/LineKeeper.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"

#include <cerrno>
#include <cstring>

TShellScan::TShellScan(TConsoleSession &session, const TShellTerminal &terminal,
                       const TStopSignals &stop, const TShellQuery &query, int delayMs, bool all)
    : FSession(session), FTerminal(terminal), FStop(stop), FQuery(query), FDelayMs(delayMs),
      FAll(all), FCombinations(ScanCombinations()), FProgress(FCombinations),
      FAny(query.fragment.isEmpty()),
      FRound(session, [this](const QByteArray &request) { return SendRequest(request); })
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
    steps.Sending = [this] { return FRound.Running(); };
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
    FRound.Stop();
    return OnTheLine([&] {
        FSession.ScanStep(b, p, d, s);
        FSession.RecordLine();
        ++FCombination;
        FProgress.Show(FCombination, PortSettingsText(FSession.Port().Settings()));
        if (FAny)
            FRound.Start(FDelayMs);
        else
            FSession.Send(FQuery.query);
    });
}

// Runs what the scan does on the line: a failure ends the scan with its message, and a signal
// that gave a slow write up ends it with its status. False once the scan is over.
bool TShellScan::OnTheLine(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &error) {
        FProgress.Clear();
        FTerminal.Complain("the scan stopped at " + Place() + ": " + error.what());
        Finish(ssBadArguments);
    }
    if (FStop.Caught() != 0)
        Finish(TStopSignals::ExitStatus(FStop.Caught()));
    return !FFinished;
}

bool TShellScan::Check(bool &found)
{
    found = false;
    FRound.Stop();
    const QByteArray find = FFinished ? QByteArray() : Find();
    if (find.isEmpty())
        return !FFinished;
    FFinds << find;
    if (FAll)
        PrintFind(find);
    found = !FAll;
    return !FFinished;
}

QByteArray TShellScan::Find() const
{
    const QByteArray settings = PortSettingsText(FSession.Port().Settings());
    if (!FAny)
        return FSession.ScanCheck(FQuery.fragment) ? settings : QByteArray();
    const std::optional<TScaleReading> reading = FSession.ScanReading();
    return reading ? settings + ' ' + FormatName(reading->format) : QByteArray();
}

// One of the round's requests; the round's timer sends them, so a failure is told here.
bool TShellScan::SendRequest(const QByteArray &request)
{
    return !FFinished && OnTheLine([&] { FSession.Send(request); });
}

void TShellScan::Done()
{
    FProgress.Clear();
    if (FFinished)
        return;
    if (FFinds.isEmpty()) {
        const QByteArray tried = " (" + QByteArray::number(FCombination) + " of " +
                                 QByteArray::number(FCombinations) + " tried)";
        FTerminal.Complain(FAny ? "no setting brought a frame of a known scale format" + tried
                                : "no setting answered with \"" + FQuery.fragment + "\"" + tried);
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
    if (FFinished)
        return;
    if (const int status = FTerminal.Output(settings + '\n'))
        Finish(status);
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
    FRound.Stop();
    FStatus = status;
    FLoop.quit();
}
