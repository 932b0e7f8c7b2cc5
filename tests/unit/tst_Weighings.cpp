// One value per weighing: the first stable reading of a load, nothing more until the load
// changes by more than the steps or comes back to zero.

#include "shell/Weighings.h"

#include <QTest>

namespace {

// "S12.50" stable, "D12.50" moving, "OL" overload, "K12.50" with a failed checksum, "lb:12.50"
// in another unit (stable).
TScaleReading Reading(const QByteArray &text)
{
    TScaleReading reading;
    reading.unit = "kg";
    if (text == "OL") {
        reading.overload = true;
        return reading;
    }
    QByteArray value = text.mid(1);
    if (text.startsWith("lb:")) {
        reading.unit = "lb";
        value = text.mid(3);
    }
    reading.value = value;
    reading.stable = text.startsWith('S') || text.startsWith("lb:");
    reading.checksumFailed = text.startsWith('K');
    return reading;
}

} // namespace

class TestWeighings : public QObject {
    Q_OBJECT
private slots:
    void reportsEachWeighingOnce_data();
    void reportsEachWeighingOnce();
};

void TestWeighings::reportsEachWeighingOnce_data()
{
    QTest::addColumn<QByteArrayList>("readings");
    QTest::addColumn<QByteArrayList>("reported");

    QTest::newRow("put on, settle, off, on again")
        << QByteArrayList{"S0.00", "D3.10", "D12.48", "S12.50", "S12.51", "S12.50",
                          "D6.00", "S0.00", "D8.00",  "S12.49", "S12.49"}
        << QByteArrayList{"S12.50", "S12.49"};
    QTest::newRow("an item added without taking the load off")
        << QByteArrayList{"S12.50", "S12.55", "S12.60", "S12.61", "D20.00", "S24.80"}
        << QByteArrayList{"S12.50", "S12.61", "S24.80"};
    QTest::newRow("creep within the steps is the same weighing")
        << QByteArrayList{"S100.00", "S100.04", "S100.08", "S100.10"} << QByteArrayList{"S100.00"};
    QTest::newRow("near zero is no weighing")
        << QByteArrayList{"S0.10", "S-0.05", "S0.11"} << QByteArrayList{"S0.11"};
    QTest::newRow("a negative load")
        << QByteArrayList{"S0.00", "S-5.00", "S-5.01"} << QByteArrayList{"S-5.00"};
    QTest::newRow("whole steps") << QByteArrayList{"S1250", "S1260", "S1261"}
                                 << QByteArrayList{"S1250", "S1261"};
    QTest::newRow("untrusted readings say nothing")
        << QByteArrayList{"K12.50", "S12.50", "OL", "K0.00", "S12.50"} << QByteArrayList{"S12.50"};
    QTest::newRow("another unit is another weighing")
        << QByteArrayList{"S12.50", "lb:27.56", "lb:27.56"} << QByteArrayList{"S12.50", "lb:27.56"};
}

void TestWeighings::reportsEachWeighingOnce()
{
    QFETCH(QByteArrayList, readings);
    QFETCH(QByteArrayList, reported);
    TWeighings weighings(10);
    QByteArrayList got;
    for (const QByteArray &reading : readings)
        if (weighings.Report(Reading(reading)))
            got << reading;
    QCOMPARE(got, reported);
}

QTEST_MAIN(TestWeighings)
#include "tst_Weighings.moc"
