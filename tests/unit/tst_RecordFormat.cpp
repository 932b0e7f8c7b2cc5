// The session record's lines: written and read back exactly, and refused with a reason.

#include "text/RecordFormat.h"

#include <QTest>

namespace {

constexpr qint64 MsecsPerDay = 86400000;
// 2024-05-06 in days since 1970-01-01
constexpr qint64 May6 = 19849;

TRecordLine Line(qint64 localMsecs, qint64 gap, const char *event, const QByteArray &data)
{
    TRecordLine line;
    line.localMsecs = localMsecs;
    line.gapMsecs = gap;
    line.event = event;
    line.data = data;
    return line;
}

} // namespace

Q_DECLARE_METATYPE(TRecordLine)

class TestRecordFormat : public QObject {
    Q_OBJECT
private slots:
    void header();
    void writes_data();
    void writes();
    void everyByteValueReadsBack();
    void datesReadBack_data();
    void datesReadBack();
    void refuses_data();
    void refuses();
    void acceptsCarriageReturn();
    void escapesAreReadWhole_data();
    void escapesAreReadWhole();
    void utcOffsets_data();
    void utcOffsets();
    void utcOffsetsRefused_data();
    void utcOffsetsRefused();
};

void TestRecordFormat::header()
{
    QCOMPARE(RecordHeader(), QByteArray("time\tgap ms\tevent\tdata"));
    TRecordLine line;
    QByteArray reason;
    QVERIFY(!ParseRecordLine(RecordHeader(), line, reason));
}

void TestRecordFormat::writes_data()
{
    QTest::addColumn<TRecordLine>("line");
    QTest::addColumn<QByteArray>("text");
    const qint64 noon = May6 * MsecsPerDay + 12 * 3600000;
    QTest::newRow("answer") << Line(noon + 14 * 60000 + 3 * 1000 + 45, 2000, "rx",
                                    "A/B=00123SF\r\n")
                            << QByteArray("2024-05-06 12:14:03.045\t2000\trx\tA/B=00123SF#013#010");
    QTest::newRow("query") << Line(noon, 7, "tx", "XA/B?\r\n")
                           << QByteArray("2024-05-06 12:00:00.000\t7\ttx\tXA/B?#013#010");
    QTest::newRow("open") << Line(May6 * MsecsPerDay + 999, 0, "open", "/dev/pts/3 4800,N,8,1")
                          << QByteArray("2024-05-06 00:00:00.999\t0\topen\t/dev/pts/3 4800,N,8,1");
    QTest::newRow("after midnight") << Line(noon - 1, -86399000, "rx", "#")
                                    << QByteArray("2024-05-06 11:59:59.999\t-86399000\trx\t#035");
    QTest::newRow("zone") << Line(noon, 0, "zone", "+02:00")
                          << QByteArray("2024-05-06 12:00:00.000\t0\tzone\t+02:00");
    QTest::newRow("end") << Line(May6 * MsecsPerDay + MsecsPerDay - 1, 5, "end", QByteArray())
                         << QByteArray("2024-05-06 23:59:59.999\t5\tend\t");
}

void TestRecordFormat::writes()
{
    QFETCH(TRecordLine, line);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatRecordLine(line), text);
    TRecordLine read;
    QByteArray reason;
    QVERIFY2(ParseRecordLine(text, read, reason), reason.constData());
    QVERIFY(read == line);
}

void TestRecordFormat::everyByteValueReadsBack()
{
    const qint64 at = May6 * MsecsPerDay + 1234;
    QByteArray all;
    for (int value = 0; value < 256; ++value) {
        all += char(value);
        // each value alone, between others, and at both ends of a chunk
        for (const QByteArray &data :
             {QByteArray(1, char(value)), "x" + QByteArray(1, char(value)) + "y",
              QByteArray(1, char(value)) + QByteArray(3, char(value))}) {
            const QByteArray text = FormatRecordLine(Line(at, 1, "rx", data));
            QCOMPARE(text.count('\t'), 3);
            QVERIFY(!text.contains('\n') && !text.contains('\r'));
            TRecordLine read;
            QByteArray reason;
            QVERIFY2(ParseRecordLine(text, read, reason), reason.constData());
            QCOMPARE(read.data, data);
        }
    }
    TRecordLine read;
    QByteArray reason;
    QVERIFY(ParseRecordLine(FormatRecordLine(Line(at, 1, "tx", all)), read, reason));
    QCOMPARE(read.data, all);
}

void TestRecordFormat::datesReadBack_data()
{
    QTest::addColumn<qint64>("localMsecs");
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("epoch") << qint64(0) << QByteArray("1970-01-01 00:00:00.000");
    QTest::newRow("leap day") << qint64(19782) * MsecsPerDay + 3723004
                              << QByteArray("2024-02-29 01:02:03.004");
    QTest::newRow("year 2100") << qint64(47482) * MsecsPerDay
                               << QByteArray("2100-01-01 00:00:00.000");
    QTest::newRow("before 1970") << qint64(-1) << QByteArray("1969-12-31 23:59:59.999");
}

void TestRecordFormat::datesReadBack()
{
    QFETCH(qint64, localMsecs);
    QFETCH(QByteArray, time);
    const QByteArray text = FormatRecordLine(Line(localMsecs, 0, "mode", "idle"));
    QCOMPARE(text.left(text.indexOf('\t')), time);
    TRecordLine read;
    QByteArray reason;
    QVERIFY2(ParseRecordLine(text, read, reason), reason.constData());
    QCOMPARE(read.localMsecs, localMsecs);
}

void TestRecordFormat::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray time = "2024-05-06 12:00:00.000";
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("4 tab-separated columns expected, found 1");
    QTest::newRow("blanks for tabs") << QByteArray(time + " 5 rx abc")
                                     << QByteArray("4 tab-separated columns expected, found 1");
    QTest::newRow("five columns") << QByteArray(time + "\t5\trx\tab\tc")
                                  << QByteArray("4 tab-separated columns expected, found 5");
    QTest::newRow("no milliseconds")
        << QByteArray("2024-05-06 12:00:00\t5\trx\tabc")
        << QByteArray("'2024-05-06 12:00:00' is not a date and time like 2024-05-06 14:03:12.345");
    QTest::newRow("no such day")
        << QByteArray("2024-02-30 12:00:00.000\t5\trx\tabc")
        << QByteArray("'2024-02-30 12:00:00.000' is not a date and time like 2024-05-06 "
                      "14:03:12.345");
    QTest::newRow("hour 24")
        << QByteArray("2024-05-06 24:00:00.000\t5\trx\tabc")
        << QByteArray("'2024-05-06 24:00:00.000' is not a date and time like 2024-05-06 "
                      "14:03:12.345");
    QTest::newRow("gap not a number") << QByteArray(time + "\t5 ms\trx\tabc")
                                      << QByteArray("'5 ms' is not a number of milliseconds");
    QTest::newRow("gap empty") << QByteArray(time + "\t\trx\tabc")
                               << QByteArray("'' is not a number of milliseconds");
    QTest::newRow("gap hex") << QByteArray(time + "\t$10\trx\tabc")
                             << QByteArray("'$10' is not a number of milliseconds");
    QTest::newRow("unknown event")
        << QByteArray(time + "\t5\tRX\tabc") << QByteArray("'RX' is not an event of the record");
    QTest::newRow("bad escape")
        << QByteArray(time + "\t5\trx\tab#1x3")
        << QByteArray("'#1x3' is not an escape like #013: # and three decimal digits, up to 255");
}

void TestRecordFormat::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, reason);
    TRecordLine line = Line(1, 2, "tx", "kept");
    QByteArray why;
    QVERIFY(!ParseRecordLine(text, line, why));
    QCOMPARE(why, reason);
    QVERIFY(line == Line(1, 2, "tx", "kept"));
}

void TestRecordFormat::acceptsCarriageReturn()
{
    TRecordLine line;
    QByteArray reason;
    QVERIFY(ParseRecordLine("2024-05-06 12:00:00.000\t5\trx\tab#013\r", line, reason));
    QCOMPARE(line.data, QByteArray("ab\r"));
}

// The record writes every escape with all its digits: a line cut off inside one is damaged,
// where the transmit field's reading would take the digits left as another byte.
void TestRecordFormat::escapesAreReadWhole_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray whole;
    QTest::newRow("whole") << QByteArray("A/B=001#013#010") << QByteArray("A/B=001\r\n") << whole;
    QTest::newRow("lowest and highest")
        << QByteArray("#000#255") << QByteArray("\0\xFF", 2) << whole;
    QTest::newRow("escapes not re-read") << QByteArray("#035013") << QByteArray("#013") << whole;
    QTest::newRow("hexadecimal, either case")
        << QByteArray("@0D@0a") << QByteArray("\r\n") << whole;
    QTest::newRow("two digits at the end")
        << QByteArray("A/B=001#01") << QByteArray()
        << QByteArray("cut off inside the escape '#01' at the end");
    QTest::newRow("one digit at the end")
        << QByteArray("12#0") << QByteArray()
        << QByteArray("cut off inside the escape '#0' at the end");
    QTest::newRow("mark at the end") << QByteArray("12#") << QByteArray()
                                     << QByteArray("cut off inside the escape '#' at the end");
    QTest::newRow("hexadecimal at the end")
        << QByteArray("ab@0") << QByteArray()
        << QByteArray("cut off inside the escape '@0' at the end");
    const QByteArray decimalRule =
        " is not an escape like #013: # and three decimal digits, up to 255";
    QTest::newRow("two digits in the middle")
        << QByteArray("#01A#013") << QByteArray() << QByteArray("'#01A'" + decimalRule);
    QTest::newRow("cut before the next escape")
        << QByteArray("#01#013") << QByteArray() << QByteArray("'#01#'" + decimalRule);
    QTest::newRow("over a byte") << QByteArray("#256") << QByteArray()
                                 << QByteArray("'#256'" + decimalRule);
    QTest::newRow("sign") << QByteArray("#+65") << QByteArray()
                          << QByteArray("'#+65'" + decimalRule);
    QTest::newRow("blank") << QByteArray("# 65") << QByteArray()
                           << QByteArray("'# 65'" + decimalRule);
    QTest::newRow("not hexadecimal")
        << QByteArray("@G0") << QByteArray()
        << QByteArray("'@G0' is not an escape like @0D: @ and two hexadecimal digits");
}

void TestRecordFormat::escapesAreReadWhole()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);
    TRecordLine line;
    QByteArray why;
    const bool read = ParseRecordLine("2024-05-06 12:00:00.000\t5\trx\t" + data, line, why);
    QCOMPARE(why, reason);
    QCOMPARE(read, reason.isEmpty());
    if (read)
        QCOMPARE(line.data, bytes);
}

void TestRecordFormat::utcOffsets_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("UTC") << qint64(0) << QByteArray("+00:00");
    QTest::newRow("summer time") << qint64(2 * 3600000) << QByteArray("+02:00");
    QTest::newRow("west, half hour") << qint64(-(3 * 3600000 + 1800000)) << QByteArray("-03:30");
    QTest::newRow("west, under an hour") << qint64(-1800000) << QByteArray("-00:30");
    QTest::newRow("quarter hour") << qint64(5 * 3600000 + 45 * 60000) << QByteArray("+05:45");
    QTest::newRow("farthest east") << qint64(14 * 3600000) << QByteArray("+14:00");
    QTest::newRow("seconds") << qint64((19 * 60 + 32) * 1000) << QByteArray("+00:19:32");
}

void TestRecordFormat::utcOffsets()
{
    QFETCH(qint64, msecs);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatUtcOffset(msecs), text);
    qint64 read = -1;
    QVERIFY(ParseUtcOffset(text, read));
    QCOMPARE(read, msecs);
}

void TestRecordFormat::utcOffsetsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no sign") << QByteArray("02:00");
    QTest::newRow("one hour digit") << QByteArray("+2:00");
    QTest::newRow("no colon") << QByteArray("+0200");
    QTest::newRow("other separator") << QByteArray("+02-00");
    QTest::newRow("minute 60") << QByteArray("+02:60");
    QTest::newRow("hour 24") << QByteArray("+24:00");
    QTest::newRow("second 60") << QByteArray("+00:00:60");
    QTest::newRow("colon without seconds") << QByteArray("+02:00:");
    QTest::newRow("letter") << QByteArray("+02:0x");
    QTest::newRow("zone name") << QByteArray("CEST");
}

void TestRecordFormat::utcOffsetsRefused()
{
    QFETCH(QByteArray, text);
    qint64 read = 42;
    QVERIFY(!ParseUtcOffset(text, read));
    QCOMPARE(read, qint64(42));
}

QTEST_APPLESS_MAIN(TestRecordFormat)
#include "tst_RecordFormat.moc"
