// The trace of a session's readings: what it takes, what it leaves out, when it starts anew,
// what a span of it says, and the CSV it gives.

#include "session/WeightTrend.h"

#include <QTest>

namespace {

constexpr qint64 Noon = 12 * 3600 * 1000; // 1970-01-01 12:00:00.000, local

TScaleReading Reading(const QByteArray &value, const QByteArray &unit, bool stable)
{
    TScaleReading reading;
    reading.value = value;
    reading.unit = unit;
    reading.stable = stable;
    return reading;
}

TScaleReading Overload(const QByteArray &unit = {})
{
    TScaleReading reading;
    reading.unit = unit;
    reading.overload = true;
    return reading;
}

QByteArrayList CsvRows(const TWeightTrend &trend)
{
    QByteArrayList rows = trend.Csv().split('\n');
    if (rows.back().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(TScaleReading)

class TestWeightTrend : public QObject {
    Q_OBJECT
private slots:
    void takesWhatCanBeTrusted_data();
    void takesWhatCanBeTrusted();
    void anotherUnitStartsANewTrace();
    void summaryOfASpan();
    void stableSpreadIsTheLastRunsOnly();
    void csvKeepsTheScalesDecimals();
    void oldestGoFirst();
};

void TestWeightTrend::takesWhatCanBeTrusted_data()
{
    QTest::addColumn<TScaleReading>("reading");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("state");

    QTest::newRow("stable") << Reading("123.45", "kg", true) << true << QByteArray("123.45")
                            << QByteArray("stable");
    QTest::newRow("moving negative")
        << Reading("-0.50", "kg", false) << true << QByteArray("-0.50") << QByteArray("moving");
    QTest::newRow("no decimals") << Reading("1250", "g", true) << true << QByteArray("1250")
                                 << QByteArray("stable");
    QTest::newRow("overload without number")
        << Overload("kg") << true << QByteArray("OL") << QByteArray("overload");
    TScaleReading under = Reading({}, "kg", false);
    under.underload = true;
    QTest::newRow("underload") << under << true << QByteArray("UL") << QByteArray("underload");
    TScaleReading bad = Reading("123.45", "lb", true);
    bad.checksumFailed = true;
    QTest::newRow("checksum failed") << bad << false << QByteArray() << QByteArray();
    QTest::newRow("no number") << Reading({}, "kg", true) << false << QByteArray() << QByteArray();
    QTest::newRow("not a number") << Reading("12..5", "kg", true) << false << QByteArray()
                                  << QByteArray();
}

void TestWeightTrend::takesWhatCanBeTrusted()
{
    QFETCH(TScaleReading, reading);
    QFETCH(bool, taken);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, state);
    TWeightTrend trend;
    QCOMPARE(trend.Add(reading, Noon), taken);
    QCOMPARE(trend.Points().size(), std::size_t(taken ? 1 : 0));
    if (!taken)
        return;
    QCOMPARE(TrendValueText(trend.Points().front()), value);
    QCOMPARE(TrendStateName(trend.Points().front().state), state);
}

// A scale switched from kg to lb draws a new trace; an overload frame without a unit belongs
// to the trace it interrupts.
void TestWeightTrend::anotherUnitStartsANewTrace()
{
    TWeightTrend trend;
    trend.Add(Reading("10.00", "kg", true), Noon);
    const quint64 first = trend.Generation();
    trend.Add(Overload(), Noon + 100);
    trend.Add(Reading("10.05", "kg", true), Noon + 200);
    QCOMPARE(trend.Points().size(), std::size_t(3));
    QCOMPARE(trend.Unit(), QByteArray("kg"));
    QCOMPARE(trend.Generation(), first);

    trend.Add(Reading("22.05", "lb", true), Noon + 300);
    QCOMPARE(trend.Points().size(), std::size_t(1));
    QCOMPARE(trend.Unit(), QByteArray("lb"));
    QVERIFY(trend.Generation() != first);

    trend.Clear();
    QVERIFY(trend.Points().empty());
    QCOMPARE(trend.Unit(), QByteArray());
}

void TestWeightTrend::summaryOfASpan()
{
    TWeightTrend trend;
    trend.Add(Reading("50.00", "kg", true), Noon);        // before the span
    trend.Add(Reading("10.5", "kg", false), Noon + 1000); // fewer decimals
    trend.Add(Reading("12.25", "kg", true), Noon + 2000);
    trend.Add(Reading("9.75", "kg", false), Noon + 3000);
    trend.Add(Overload("kg"), Noon + 4000);

    const TTrendSummary summary = trend.Summary(Noon + 500);
    QCOMPARE(summary.lowest, std::optional<double>(9.75));
    QCOMPARE(summary.highest, std::optional<double>(12.25));
    QCOMPARE(summary.decimals, qint8(2));
    QVERIFY(summary.current);
    QCOMPARE(summary.current->state, TTrendState::tsOverload);
    QCOMPARE(summary.stableSpread, std::optional<double>(0.0));

    const TTrendSummary empty = trend.Summary(Noon + 5000);
    QVERIFY(!empty.current);
    QVERIFY(!empty.lowest);
    QVERIFY(!empty.stableSpread);
}

// The spread of settling is read over the latest stable period alone: an earlier one, or the
// moving readings between, say nothing of it.
void TestWeightTrend::stableSpreadIsTheLastRunsOnly()
{
    TWeightTrend trend;
    const struct {
        const char *value;
        bool stable;
    } readings[] = {{"5.000", true}, {"7.000", true}, {"6.000", false}, {"6.102", true},
                    {"6.100", true}, {"6.104", true}, {"6.090", false}};
    qint64 at = Noon;
    for (const auto &r : readings)
        trend.Add(Reading(r.value, "kg", r.stable), at += 100);
    const TTrendSummary summary = trend.Summary(Noon);
    QVERIFY(summary.stableSpread);
    QVERIFY(qAbs(*summary.stableSpread - 0.004) < 1e-9);
    QCOMPARE(summary.lowest, std::optional<double>(5.0));
    QCOMPARE(summary.highest, std::optional<double>(7.0));
}

void TestWeightTrend::csvKeepsTheScalesDecimals()
{
    TWeightTrend trend;
    trend.Add(Reading("-12.50", "kg", false), Noon + 5);
    trend.Add(Reading("0.000", "kg", true), Noon + 1250);
    trend.Add(Overload(), Noon + 2000);
    QCOMPARE(CsvRows(trend), QByteArrayList({
                                 "time,value,unit,state",
                                 "1970-01-01 12:00:00.005,-12.50,kg,moving",
                                 "1970-01-01 12:00:01.250,0.000,kg,stable",
                                 "1970-01-01 12:00:02.000,,kg,overload",
                             }));
}

// An hour is the longest span drawn; what is older goes, and never more than the capacity
// stays, however fast the readings come.
void TestWeightTrend::oldestGoFirst()
{
    TWeightTrend trend;
    trend.Add(Reading("1.00", "kg", true), Noon);
    trend.Add(Reading("2.00", "kg", true), Noon + TWeightTrend::LongestSpanMsecs);
    QCOMPARE(trend.Points().size(), std::size_t(2));
    trend.Add(Reading("3.00", "kg", true), Noon + TWeightTrend::LongestSpanMsecs + 1);
    QCOMPARE(trend.Points().size(), std::size_t(2));
    QCOMPARE(trend.Points().front().weight, 2.0);

    TWeightTrend fast;
    for (std::size_t i = 0; i < TWeightTrend::Capacity + 10; ++i)
        fast.Add(Reading(QByteArray::number(int(i)), "g", false), Noon + qint64(i));
    QCOMPARE(fast.Points().size(), TWeightTrend::Capacity);
    QCOMPARE(fast.Points().front().weight, 10.0);
}

QTEST_MAIN(TestWeightTrend)
#include "tst_WeightTrend.moc"
