#include "shell/ShellScan.h"

#include "session/LineKeeper.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"

#include <unistd.h>

namespace {

constexpr int Combinations = 120;
constexpr int BarWidth = 30;

} // namespace

TShellScan::TShellScan(TConsoleSession &session, const TShellQuery &query, int delayMs, bool all)
    : FSession(session), FQuery(query), FDelayMs(delayMs), FAll(all),
      FOnTerminal(::isatty(STDERR_FILENO) == 1)
{
    connect(&FSession.Port(), &TComPort::RxChar, this,
            [this](int count) { FSession.TakeChunk(count); });
    // The line's break, as the window has it: recorded once by the session's keeper, then
    // told here, and the command ends.
    connect(&FSession.Line(), &TLineKeeper::Broke, this, [this](const QByteArray &text) {
        EndBar();
        Complain(text);
        Finish(ssBadArguments);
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
    TInterrupt interrupt;
    connect(&interrupt, &TInterrupt::Interrupted, this, [this] { Finish(ssInterrupted); });
    FSession.SetMode(mdScan);
    TScanThread::TSteps steps;
    steps.Step = [this](int b, int p, int d, int s) { return Step(b, p, d, s); };
    steps.Check = [this](bool &found) { return Check(found); };
    steps.Done = [this] { Done(); };
    FThread = new TScanThread(this, std::move(steps), FDelayMs);
    FThread->start(QThread::LowPriority);
    FLoop.exec();
    // Ctrl+C or a broken line: every wait of the worker ends now, and no step follows.
    FThread->Cancel();
    FThread->wait();
    delete FThread.data();
    FSession.SetMode(mdIdle);
    EndBar();
    return FStatus;
}

bool TShellScan::Step(int b, int p, int d, int s)
{
    try {
        FSession.ScanStep(b, p, d, s);
        FSession.RecordLine();
        ++FCombination;
        Progress();
        FSession.Send(FQuery.query);
        return true;
    } catch (const std::exception &error) {
        EndBar();
        Complain("the scan stopped at " + PortSettingsText(FSession.Port().Settings()) + ": " +
                 error.what());
        FStatus = ssBadArguments;
        return false;
    }
}

bool TShellScan::Check(bool &found)
{
    found = false;
    if (!FSession.ScanCheck(FQuery.fragment))
        return true;
    const QByteArray settings = PortSettingsText(FSession.Port().Settings());
    FFinds << settings;
    if (FAll) {
        EndBar();
        Say(stdout, settings);
    }
    found = !FAll;
    return true;
}

void TShellScan::Done()
{
    EndBar();
    if (FStatus == ssDone && FFinds.isEmpty()) {
        Complain("no setting answered with \"" + FQuery.fragment + "\" (" +
                 QByteArray::number(FCombination) + " of 120 tried)");
        FStatus = ssNotFound;
    } else if (FStatus == ssDone && !FAll) {
        Say(stdout, FFinds.first());
    }
    FLoop.quit();
}

void TShellScan::EndBar()
{
    if (FBarShown)
        std::fputs("\n", stderr);
    FBarShown = false;
}

void TShellScan::Finish(int status)
{
    FStatus = status;
    FLoop.quit();
}

// A bar that rewrites its line on a terminal; a line per combination into a file or a pipe.
void TShellScan::Progress()
{
    const QByteArray settings = PortSettingsText(FSession.Port().Settings());
    if (!FOnTerminal) {
        std::fprintf(stderr, "%d/%d %s\n", FCombination, Combinations, settings.constData());
        return;
    }
    FBarShown = true;
    const int filled = FCombination * BarWidth / Combinations;
    std::fprintf(stderr, "\r[%s%s] %3d/%d %-16s", QByteArray(filled, '#').constData(),
                 QByteArray(BarWidth - filled, '.').constData(), FCombination, Combinations,
                 settings.constData());
    std::fflush(stderr);
}
