#include "session/ScanThread.h"

#include "platform/CodePage1250.h"
#include "text/TextUtils.h"

#include <chrono>

int ScanCombinations()
{
    return WordCount(ScanLists::BaudRates) * WordCount(ScanLists::Parities) *
           WordCount(ScanLists::DataBits) * WordCount(ScanLists::StopBits);
}

TScanThread::TScanThread(QObject *window, TSteps steps, const qint32 &scanDelay)
    : FWindow(window), FSteps(std::move(steps)), FScanDelay(scanDelay)
{}

void TScanThread::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FCancelled = true;
    }
    FWake.notify_all();
}

bool TScanThread::RunOnWindow(const std::function<void()> &step)
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (FCancelled)
        return false;
    const quint64 ticket = FStepsDone + 1;
    // Queued with the window as context: a window destroyed before the call drops it.
    QMetaObject::invokeMethod(
        FWindow,
        [this, step] {
            step();
            {
                std::lock_guard<std::mutex> done(FMutex);
                ++FStepsDone;
            }
            FWake.notify_all();
        },
        Qt::QueuedConnection);
    FWake.wait(lock, [&] { return FCancelled || FStepsDone >= ticket; });
    return !FCancelled;
}

void TScanThread::Wait(qint32 msecs)
{
    // A negative delay waits no time; only the window going away ends a wait early.
    std::unique_lock<std::mutex> lock(FMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(std::max(0, msecs)),
                   [this] { return FCancelled; });
}

bool TScanThread::Combination(int index, const int (&counts)[4], bool &goOn)
{
    // The baud rate in the outermost loop, the stop bits in the innermost.
    const int s = index % counts[3] + 1;
    const int d = index / counts[3] % counts[2] + 1;
    const int p = index / (counts[3] * counts[2]) % counts[1] + 1;
    const int b = index / (counts[3] * counts[2] * counts[1]) + 1;
    bool stepped = false;
    bool busy = false;
    const auto step = [&] {
        busy = FSteps.Busy && FSteps.Busy();
        if (!busy)
            stepped = FSteps.Step(b, p, d, s);
    };
    for (;;) {
        if (!RunOnWindow(step))
            return false;
        if (!busy || FStopRequested.load())
            break;
        Wait(BusyRetryMs);
    }
    goOn = false;
    if (!stepped)
        return true;
    Wait(FScanDelay);
    if (!AwaitSending())
        return false;
    bool checked = false;
    bool found = false;
    if (!RunOnWindow([&] { checked = FSteps.Check(found); }))
        return false;
    goOn = checked && !found;
    return true;
}

bool TScanThread::AwaitSending()
{
    if (!FSteps.Sending)
        return true;
    for (;;) {
        bool sending = false;
        if (!RunOnWindow([&] { sending = FSteps.Sending(); }))
            return false;
        if (!sending)
            return true;
        Wait(SendingRetryMs);
    }
}

void TScanThread::run()
{
    FResult = Cp1250("megszakítva");
    const int counts[4] = {WordCount(ScanLists::BaudRates), WordCount(ScanLists::Parities),
                           WordCount(ScanLists::DataBits), WordCount(ScanLists::StopBits)};
    const int total = ScanCombinations();
    bool goOn = true;
    for (int i = 0; i < total && goOn; ++i) {
        if (FStopRequested.load())
            break;
        if (!Combination(i, counts, goOn))
            return; // the window is gone
        if (goOn && i == total - 1)
            FResult = Cp1250("sikertelenül befejeződött");
    }
    RunOnWindow(FSteps.Done);
}
