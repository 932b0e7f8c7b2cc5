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
    void offsetOfNow();
    void offsetOfOtherTimes_data();
    void offsetOfOtherTimes();
    void msecsOfDayRounds_data();
    void msecsOfDayRounds();
};

void TestClock::initTestCase()
{
    // A zone half an hour off the hour, with summer time from the last Sunday of March 02:00
    // to the last Sunday of October 03:00: a clock that ignored or misread it would show.
    qputenv("TZ", "<+0530>-5:30<+0630>,M3.5.0,M10.5.0/3");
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

void TestClock::offsetOfNow()
{
    const TSystemClock clock;
    const qint64 local = clock.LocalMsecs();
    const qint64 offset = clock.UtcOffsetMsecs(local);
    QCOMPARE(offset, qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000);
    QVERIFY(std::abs(local - offset - QDateTime::currentMSecsSinceEpoch()) < 1000);
}

void TestClock::offsetOfOtherTimes_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<qint64>("offset");
    constexpr qint64 Standard = (5 * 60 + 30) * 60000;
    constexpr qint64 Summer = (6 * 60 + 30) * 60000;
    QTest::newRow("winter") << QDateTime(QDate(2024, 1, 15), QTime(12, 0)) << Standard;
    QTest::newRow("summer") << QDateTime(QDate(2024, 7, 15), QTime(12, 0)) << Summer;
    QTest::newRow("summer time just begun")
        << QDateTime(QDate(2024, 3, 31), QTime(3, 30)) << Summer;
    QTest::newRow("summer time about to end")
        << QDateTime(QDate(2024, 10, 27), QTime(1, 30)) << Summer;
    QTest::newRow("summer time just ended")
        << QDateTime(QDate(2024, 10, 27), QTime(3, 30)) << Standard;
}

void TestClock::offsetOfOtherTimes()
{
    QFETCH(QDateTime, local);
    QFETCH(qint64, offset);
    const TSystemClock clock;
    clock.LocalMsecs();
    const qint64 localMsecs = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    QCOMPARE(clock.UtcOffsetMsecs(localMsecs), offset);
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
