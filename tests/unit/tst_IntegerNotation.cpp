// The toolkit's integer notation.

#include "text/IntegerNotation.h"

#include <QTest>
#include <limits>

class TestIntegerNotation : public QObject {
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
    void strToIntFails_data();
    void strToIntFails();
    void decimalDigits();
};

void TestIntegerNotation::strToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint32>("value");

    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("leading zeros") << QByteArray("013") << 13;
    QTest::newRow("leading blanks") << QByteArray("  65") << 65;
    QTest::newRow("plus") << QByteArray("+7") << 7;
    QTest::newRow("minus") << QByteArray("-01") << -1;
    QTest::newRow("blank then sign") << QByteArray(" -5") << -5;
    QTest::newRow("max") << QByteArray("2147483647") << std::numeric_limits<qint32>::max();
    QTest::newRow("min") << QByteArray("-2147483648") << std::numeric_limits<qint32>::min();
    QTest::newRow("$") << QByteArray("$41") << 0x41;
    QTest::newRow("x") << QByteArray("x41") << 0x41;
    QTest::newRow("X") << QByteArray("Xff") << 0xFF;
    QTest::newRow("0x") << QByteArray("0x4") << 4;
    QTest::newRow("0X") << QByteArray("0XaB") << 0xAB;
    QTest::newRow("negative hex") << QByteArray("-$10") << -16;
    QTest::newRow("$FFFFFFFF") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("$80000000") << QByteArray("$80000000") << std::numeric_limits<qint32>::min();
    QTest::newRow("hex leading zeros") << QByteArray("$000000001") << 1;
}

void TestIntegerNotation::strToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(qint32, value);
    QCOMPARE(StrToInt(text), value);
}

void TestIntegerNotation::strToIntFails_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks") << QByteArray("   ");
    QTest::newRow("sign only") << QByteArray("-");
    QTest::newRow("two signs") << QByteArray("--1");
    QTest::newRow("trailing blank") << QByteArray("12 ");
    QTest::newRow("trailing letter") << QByteArray("13a");
    QTest::newRow("tab before") << QByteArray("\t1");
    QTest::newRow("blank after sign") << QByteArray("- 1");
    QTest::newRow("exponent") << QByteArray("1e3");
    QTest::newRow("decimal point") << QByteArray("1.0");
    QTest::newRow("prefix only $") << QByteArray("$");
    QTest::newRow("prefix only 0x") << QByteArray("0x");
    QTest::newRow("bad hex digit") << QByteArray("$1G");
    QTest::newRow("sign after prefix") << QByteArray("$-1");
    QTest::newRow("above max") << QByteArray("2147483648");
    QTest::newRow("below min") << QByteArray("-2147483649");
    QTest::newRow("huge") << QByteArray("99999999999999999999999");
    QTest::newRow("hex past 32 bits") << QByteArray("$100000000");
    QTest::newRow("NUL") << QByteArray("1\0", 2);
}

void TestIntegerNotation::strToIntFails()
{
    QFETCH(QByteArray, text);
    try {
        StrToInt(text);
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        // what() is a C string: compare up to a NUL, as the message box will show it.
        const QByteArray message = "'" + text + "' is not a valid integer value";
        QCOMPARE(QByteArray(error.what()), QByteArray(message.constData()));
    }
}

void TestIntegerNotation::decimalDigits()
{
    for (int c = 0; c < 256; ++c)
        QCOMPARE(IsDecimalDigit(char(c)), c >= '0' && c <= '9');
}

QTEST_APPLESS_MAIN(TestIntegerNotation)
#include "tst_IntegerNotation.moc"
