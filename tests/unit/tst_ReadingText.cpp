// A reading as ks --weigh prints it: the same fields in a line for a person and for awk, and
// in a CSV record for a spreadsheet.

#include "shell/ReadingText.h"

#include <QTest>

Q_DECLARE_METATYPE(TScaleReading)

namespace {

// 2024-05-06 14:03:12.345 on the local clock
constexpr qint64 Stamp = 1715004192345;

TScaleReading Reading(const char *value, const char *unit, bool stable, TScaleReading::TKind kind)
{
    TScaleReading reading;
    reading.value = value;
    reading.unit = unit;
    reading.stable = stable;
    reading.kind = kind;
    return reading;
}

} // namespace

class TestReadingText : public QObject {
    Q_OBJECT
private slots:
    void lineAndCsv_data();
    void lineAndCsv();
    void csvWithADecimalComma_data();
    void csvWithADecimalComma();
};

void TestReadingText::lineAndCsv_data()
{
    using TKind = TScaleReading::TKind;
    QTest::addColumn<TScaleReading>("reading");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("csv");
    TScaleReading toledo = Reading("123.45", "lb", true, TKind::Gross);
    toledo.tare = "0.00";
    QTest::newRow("toledo") << toledo
                            << QByteArray("2024-05-06 14:03:12.345 123.45 lb stable gross "
                                          "tare=0.00 toledo")
                            << QByteArray("2024-05-06 14:03:12.345,123.45,lb,1,gross,0.00,0,0,0,"
                                          "toledo");
    TScaleReading moving = Reading("-12.50", "kg", false, TKind::Net);
    moving.format = TScaleFormat::MtSics;
    QTest::newRow("moving net") << moving
                                << QByteArray("2024-05-06 14:03:12.345 -12.50 kg moving net - "
                                              "mt-sics")
                                << QByteArray("2024-05-06 14:03:12.345,-12.50,kg,0,net,,0,0,0,"
                                              "mt-sics");
    TScaleReading overload = Reading("", "", false, TKind::Unknown);
    overload.format = TScaleFormat::AnD;
    overload.overload = true;
    overload.checksumFailed = true;
    QTest::newRow("overload without a number")
        << overload
        << QByteArray("2024-05-06 14:03:12.345 - - moving - overload,checksum-failed and")
        << QByteArray("2024-05-06 14:03:12.345,,,0,,,1,0,1,and");
    // as the A&D reader gives "OL,GS,+    .  kg": no value, no word on motion
    TScaleReading blank = Reading("", "kg", false, TKind::Gross);
    blank.format = TScaleFormat::AnD;
    blank.overload = true;
    blank.motionKnown = false;
    QTest::newRow("out of range, motion not told")
        << blank << QByteArray("2024-05-06 14:03:12.345 - kg - gross overload and")
        << QByteArray("2024-05-06 14:03:12.345,,kg,,gross,,1,0,0,and");
    TScaleReading odd = Reading("1", "lb:oz", true, TKind::Tare);
    odd.format = TScaleFormat::Ohaus;
    odd.underload = true;
    QTest::newRow("underload, a unit with a colon")
        << odd << QByteArray("2024-05-06 14:03:12.345 1 lb:oz stable tare underload ohaus")
        << QByteArray("2024-05-06 14:03:12.345,1,lb:oz,1,tare,,0,1,0,ohaus");
}

void TestReadingText::lineAndCsv()
{
    QFETCH(TScaleReading, reading);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, csv);
    QCOMPARE(ReadingLine(Stamp, reading), line);
    // eight blank-separated fields, the time's two counted apart
    QCOMPARE(line.split(' ').size(), 8);
    QCOMPARE(ReadingCsvLine(Stamp, reading), csv);
    QCOMPARE(csv.split(',').size(), ReadingCsvHeader().split(',').size());
}

// For a spreadsheet whose decimal sign is a comma: semicolons between the fields, and the
// weights with a comma; a field that holds a semicolon is quoted, a comma no longer needs it.
void TestReadingText::csvWithADecimalComma_data()
{
    QTest::addColumn<TScaleReading>("reading");
    QTest::addColumn<QByteArray>("csv");
    TScaleReading toledo = Reading("-123.45", "kg", true, TScaleReading::TKind::Net);
    toledo.tare = "10.00";
    QTest::newRow("weight and tare")
        << toledo << QByteArray("2024-05-06 14:03:12.345;-123,45;kg;1;net;10,00;0;0;0;toledo");
    QTest::newRow("whole number") << Reading("1250", "g", false, TScaleReading::TKind::Unknown)
                                  << QByteArray("2024-05-06 14:03:12.345;1250;g;0;;;0;0;0;toledo");
    QTest::newRow("separator in a unit")
        << Reading("5.0", "a;b,c", true, TScaleReading::TKind::Gross)
        << QByteArray("2024-05-06 14:03:12.345;5,0;\"a;b,c\";1;gross;;0;0;0;toledo");
}

void TestReadingText::csvWithADecimalComma()
{
    QFETCH(TScaleReading, reading);
    QFETCH(QByteArray, csv);
    QCOMPARE(ReadingCsvLine(Stamp, reading, TCsvDialect::Semicolon), csv);
    QCOMPARE(ReadingCsvHeader(TCsvDialect::Semicolon),
             QByteArray("time;value;unit;stable;kind;tare;overload;underload;checksum_failed;"
                        "format"));
}

QTEST_APPLESS_MAIN(TestReadingText)
#include "tst_ReadingText.moc"
