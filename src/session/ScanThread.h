#pragma once
// The port scan's worker: it only sequences the combinations and waits. Every step that
// touches the window, the console state or the port runs on the window's thread while the
// worker waits for it.

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The value lists the scan walks, as blank-separated words.
namespace ScanLists {
inline constexpr char BaudRates[] = "2400 4800 1200 9600 600 300 150 110 14400 19200";
inline constexpr char Parities[] = "Odd Even None";
inline constexpr char DataBits[] = "7 8";
inline constexpr char StopBits[] = "1 2";
} // namespace ScanLists

// The number of combinations the scan tries: each value of every list with each of the
// others', the product of the lists' lengths.
int ScanCombinations();

class TScanThread : public QThread {
    Q_OBJECT
public:
    // The console's side of a scan. Each step returns false when it failed: the scan then
    // ends through Done.
    struct TSteps {
        std::function<bool(int b, int p, int d, int s)> Step;
        // Sets found when the fragment was confirmed.
        std::function<bool(bool &found)> Check;
        std::function<void()> Done;
        // Optional: the port is being switched (a box of the walk is up). The next step then
        // waits, and runs on the port that opened.
        std::function<bool()> Busy;
        // Optional: what the step sends is still under way once the delay is over (a listen
        // first, requests slow on the line, the time for their answers). The check then waits
        // for it: a step is lengthened, never cut.
        std::function<bool()> Sending;
    };
    // How often a waiting step asks again.
    static constexpr int BusyRetryMs = 50;
    // How often a check waiting for the step's sending asks again.
    static constexpr int SendingRetryMs = 10;

    // `window` is the object the steps run on; `scanDelay` is read, never written, while the
    // scan runs.
    TScanThread(QObject *window, TSteps steps, const qint32 &scanDelay);

    // From the window's thread: the next combination is not begun.
    void RequestStop() { FStopRequested.store(true); }
    bool StopRequested() const { return FStopRequested.load(); }
    // From the window's thread when the window goes away: no further step runs and every
    // wait ends now.
    void Cancel();

    QByteArray Result() const { return FResult; }
    void SetResult(const QByteArray &result) { FResult = result; }

protected:
    void run() override;

private:
    // Runs a step on the window's thread and waits for it; false once the window is gone.
    bool RunOnWindow(const std::function<void()> &step);
    // One combination: step, wait, check. goOn tells whether the scan continues.
    bool Combination(int index, const int (&counts)[4], bool &goOn);
    // Waits while the step is still sending; false once the window is gone.
    bool AwaitSending();
    void Wait(qint32 msecs);

    QObject *FWindow;
    TSteps FSteps;
    const qint32 &FScanDelay;
    QByteArray FResult;
    std::atomic<bool> FStopRequested{false};

    std::mutex FMutex;
    std::condition_variable FWake;
    bool FCancelled = false;
    quint64 FStepsDone = 0;
};
