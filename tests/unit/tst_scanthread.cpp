// The scan worker on its own: order of the combinations, stop requests, failing steps,
// negative delays and a window that goes away.

#include "platform/CodePage1250.h"
#include "session/ScanThread.h"

#include <QElapsedTimer>
#include <QTest>
#include <tuple>

namespace {

using TCombination = std::tuple<int, int, int, int>;

// Records what the worker asks of the window; the steps run on the test's thread.
struct TRecorder {
    QList<TCombination> steps;
    int checks = 0;
    int dones = 0;
    int failAtStep = -1;  // this step reports a failure
    int findAtCheck = -1; // this check confirms a find
    std::function<void()> onStep;

    TScanThread::TSteps Steps()
    {
        TScanThread::TSteps result;
        result.Step = [this](int b, int p, int d, int s) {
            steps.append({b, p, d, s});
            if (onStep)
                onStep();
            return steps.size() - 1 != failAtStep;
        };
        result.Check = [this](bool &found) {
            found = checks++ == findAtCheck;
            return true;
        };
        result.Done = [this] { ++dones; };
        return result;
    }
};

bool RunToEnd(TScanThread &thread)
{
    thread.start();
    // The steps are queued to this thread: keep its event loop running until the end.
    return QTest::qWaitFor([&] { return thread.isFinished(); }, 20000) && thread.wait(1000);
}

} // namespace

class TestScanThread : public QObject {
    Q_OBJECT
private slots:
    void walksAllCombinationsInOrder();
    void findEndsWithSuccess();
    void stopIsSeenWhenACombinationBegins();
    void failingStepEndsThroughDone();
    void negativeDelayWaitsNoTime();
    void cancelWakesTheWaitAndRunsNoMoreSteps();
    void checkWaitsForTheStepsSending();
};

void TestScanThread::walksAllCombinationsInOrder()
{
    QObject window;
    TRecorder recorder;
    const qint32 delay = 0;
    TScanThread thread(&window, recorder.Steps(), delay);
    QVERIFY(RunToEnd(thread));
    // the count that the shell's help and progress show is the count walked; the manual pages
    // and the README name it as 120
    QCOMPARE(recorder.steps.size(), ScanCombinations());
    QCOMPARE(recorder.checks, ScanCombinations());
    QCOMPARE(ScanCombinations(), 120);
    QCOMPARE(recorder.dones, 1);
    QCOMPARE(recorder.steps[0], TCombination(1, 1, 1, 1));
    QCOMPARE(recorder.steps[1], TCombination(1, 1, 1, 2));
    QCOMPARE(recorder.steps[2], TCombination(1, 1, 2, 1));
    QCOMPARE(recorder.steps[4], TCombination(1, 2, 1, 1));
    QCOMPARE(recorder.steps[12], TCombination(2, 1, 1, 1));
    QCOMPARE(recorder.steps[119], TCombination(10, 3, 2, 2));
    QCOMPARE(thread.Result(), Cp1250("sikertelenül befejeződött"));
}

void TestScanThread::findEndsWithSuccess()
{
    QObject window;
    TRecorder recorder;
    recorder.findAtCheck = 5;
    const qint32 delay = 0;
    TScanThread thread(&window, recorder.Steps(), delay);
    QVERIFY(RunToEnd(thread));
    QCOMPARE(recorder.steps.size(), 6);
    QCOMPARE(recorder.dones, 1);
    QCOMPARE(thread.Result(), Cp1250("megszakítva"));
}

void TestScanThread::stopIsSeenWhenACombinationBegins()
{
    QObject window;
    TRecorder recorder;
    const qint32 delay = 50;
    TScanThread thread(&window, recorder.Steps(), delay);
    // Asked to stop during the third combination: that one still waits and is checked.
    recorder.onStep = [&] {
        if (recorder.steps.size() == 3)
            thread.RequestStop();
    };
    QVERIFY(RunToEnd(thread));
    QCOMPARE(recorder.steps.size(), 3);
    QCOMPARE(recorder.checks, 3);
    QCOMPARE(recorder.dones, 1);
    QCOMPARE(thread.Result(), Cp1250("megszakítva"));
}

void TestScanThread::failingStepEndsThroughDone()
{
    QObject window;
    TRecorder recorder;
    recorder.failAtStep = 1;
    const qint32 delay = 0;
    TScanThread thread(&window, recorder.Steps(), delay);
    QVERIFY(RunToEnd(thread));
    QCOMPARE(recorder.steps.size(), 2);
    QCOMPARE(recorder.checks, 1);
    QCOMPARE(recorder.dones, 1);
    QCOMPARE(thread.Result(), Cp1250("megszakítva"));
}

void TestScanThread::negativeDelayWaitsNoTime()
{
    QObject window;
    TRecorder recorder;
    const qint32 delay = -1000;
    TScanThread thread(&window, recorder.Steps(), delay);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(RunToEnd(thread));
    QCOMPARE(recorder.steps.size(), 120);
    QVERIFY(clock.elapsed() < 10000);
}

void TestScanThread::cancelWakesTheWaitAndRunsNoMoreSteps()
{
    auto window = std::make_unique<QObject>();
    TRecorder recorder;
    const qint32 delay = 60000;
    TScanThread thread(window.get(), recorder.Steps(), delay);
    thread.start();
    QTRY_COMPARE(recorder.steps.size(), 1);
    QElapsedTimer clock;
    clock.start();
    thread.Cancel();
    window.reset();
    QVERIFY(thread.wait(5000));
    QVERIFY(clock.elapsed() < 5000);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.steps.size(), 1);
    QCOMPARE(recorder.checks, 0);
    QCOMPARE(recorder.dones, 0);
}

// What a step sends outlasts the delay (a listen, requests slow on the line): its check waits
// until the sending is over, however short the delay.
void TestScanThread::checkWaitsForTheStepsSending()
{
    QObject window;
    TRecorder recorder;
    recorder.findAtCheck = 2;
    TScanThread::TSteps steps = recorder.Steps();
    QElapsedTimer sinceStep;
    QList<qint64> checkedAfter;
    const auto step = steps.Step;
    steps.Step = [&](int b, int p, int d, int s) {
        sinceStep.start();
        return step(b, p, d, s);
    };
    const auto check = steps.Check;
    steps.Check = [&](bool &found) {
        checkedAfter << sinceStep.elapsed();
        return check(found);
    };
    steps.Sending = [&] { return sinceStep.elapsed() < 200; };
    const qint32 delay = 0;
    TScanThread thread(&window, steps, delay);
    QVERIFY(RunToEnd(thread));
    QCOMPARE(checkedAfter.size(), 3);
    for (const qint64 ms : checkedAfter)
        QVERIFY2(ms >= 200, QByteArray::number(ms).constData());
    QCOMPARE(recorder.dones, 1);
}

QTEST_MAIN(TestScanThread)
#include "tst_scanthread.moc"
