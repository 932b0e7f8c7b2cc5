// The system clock's local time of day and local date and time.

#include "platform/Clock.h"

#include <QDateTime>
#include <QTest>
#include <QTime>

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void timeOfDayIsLocal();
    void localMsecsAreTheLocalDateAndTime();
    void msecsOfDayRounds_data();
    void msecsOfDayRounds();
};

void TestClock::initTestCase()
{
    // A zone half an hour off the hour: a clock that ignored or misread it would show.
    qputenv("TZ", "<+0530>-5:30");
}

void TestClock::timeOfDayIsLocal()
{
    const TSystemClock clock;
    constexpr qint64 Day = 86400000;
    const qint64 expected = QTime::currentTime().msecsSinceStartOfDay();
    const qint64 got = MsecsOfDay(clock.TimeOfDay());
    // around midnight the two readings may fall on either side
    const qint64 difference = std::abs(got - expected);
    QVERIFY2(std::min(difference, Day - difference) < 1000,
             qPrintable(QString("%1 against %2").arg(got).arg(expected)));
}

void TestClock::localMsecsAreTheLocalDateAndTime()
{
    const TSystemClock clock;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime local(now.date(), now.time(), Qt::UTC);
    const qint64 got = clock.LocalMsecs();
    QVERIFY2(std::abs(got - local.toMSecsSinceEpoch()) < 1000,
             qPrintable(QString("%1 against %2").arg(got).arg(local.toMSecsSinceEpoch())));
    // the same clock: its remainder of a day is the time of day
    constexpr qint64 Day = 86400000;
    const qint64 ofDay = MsecsOfDay(clock.TimeOfDay());
    const qint64 difference = std::abs(clock.LocalMsecs() % Day - ofDay);
    QVERIFY(std::min(difference, Day - difference) < 1000);
}

void TestClock::msecsOfDayRounds_data()
{
    QTest::addColumn<double>("timeOfDay");
    QTest::addColumn<qint64>("msecs");
    QTest::newRow("midnight") << 0.0 << qint64(0);
    QTest::newRow("noon") << 0.5 << qint64(43200000);
    QTest::newRow("one ms") << 1.0 / 86400000 << qint64(1);
    QTest::newRow("just under one ms") << 0.9999 / 86400000 << qint64(1);
    QTest::newRow("last ms") << 86399999.0 / 86400000 << qint64(86399999);
}

void TestClock::msecsOfDayRounds()
{
    QFETCH(double, timeOfDay);
    QTEST(MsecsOfDay(timeOfDay), "msecs");
}

QTEST_APPLESS_MAIN(TestClock)
#include "tst_Clock.moc"
