// The signals that end the program in order: told once as an event of the loop, a signal that
// the parent ignored left ignored, and each signal's former handling back at the end.

#include "platform/StopSignals.h"

#include <QSignalSpy>
#include <QTest>

namespace {

__sighandler_t HandlerOf(int number)
{
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

} // namespace

class TestStopSignals : public QObject {
    Q_OBJECT
private slots:
    void toldOnceInTheLoop_data();
    void toldOnceInTheLoop();
    void ignoredStaysIgnored();
};

void TestStopSignals::toldOnceInTheLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+C") << SIGINT << 130;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
    QTest::newRow("SIGHUP") << SIGHUP << 129;
    QTest::newRow("SIGPIPE") << SIGPIPE << 141;
}

void TestStopSignals::toldOnceInTheLoop()
{
    QFETCH(int, number);
    QFETCH(int, status);
    const __sighandler_t former = HandlerOf(number);
    {
        TStopSignals stop({SIGINT, SIGTERM, SIGHUP, SIGPIPE});
        QVERIFY(stop.Watches(number));
        QSignalSpy stopped(&stop, &TStopSignals::Stopped);
        QCOMPARE(stop.Caught(), 0);
        ::raise(number);
        // known at once, also where no loop runs
        QCOMPARE(stop.Caught(), number);
        ::raise(SIGTERM);
        QVERIFY(stopped.wait(2000));
        QTest::qWait(50);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().first().toInt(), number);
        QCOMPARE(stop.Caught(), number);
        QCOMPARE(TStopSignals::ExitStatus(number), status);
    }
    QVERIFY(HandlerOf(number) == former);
}

void TestStopSignals::ignoredStaysIgnored()
{
    const __sighandler_t former = std::signal(SIGHUP, SIG_IGN);
    {
        TStopSignals stop({SIGHUP, SIGTERM});
        QVERIFY(!stop.Watches(SIGHUP));
        QVERIFY(stop.Watches(SIGTERM));
        QVERIFY(HandlerOf(SIGHUP) == SIG_IGN);
        ::raise(SIGHUP);
        QCOMPARE(stop.Caught(), 0);
    }
    QVERIFY(HandlerOf(SIGHUP) == SIG_IGN);
    std::signal(SIGHUP, former);
}

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_StopSignals.moc"
