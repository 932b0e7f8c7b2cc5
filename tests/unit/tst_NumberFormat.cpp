#include "platform/NumberFormat.h"

#include <QLocale>
#include <QTest>
#include <cmath>
#include <limits>

class TestNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void strToFloat_data();
    void strToFloat();
    void strToFloatFails_data();
    void strToFloatFails();
    void formatFixed_data();
    void formatFixed();
    void formatGeneral_data();
    void formatGeneral();
    void localeSeparator();
};

void TestNumberFormat::strToFloat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<double>("value");

    QTest::newRow("comma") << QByteArray("3,5") << ',' << 3.5;
    QTest::newRow("point") << QByteArray("3.5") << '.' << 3.5;
    QTest::newRow("integer") << QByteArray("12") << ',' << 12.0;
    QTest::newRow("negative") << QByteArray("-12,50") << ',' << -12.5;
    QTest::newRow("plus") << QByteArray("+2") << ',' << 2.0;
    QTest::newRow("exponent") << QByteArray("1E3") << ',' << 1000.0;
    QTest::newRow("lower exponent") << QByteArray("2,5e-1") << ',' << 0.25;
    QTest::newRow("signed exponent") << QByteArray("-1,25E+2") << ',' << -125.0;
    QTest::newRow("no integer part") << QByteArray(",5") << ',' << 0.5;
    QTest::newRow("no fraction") << QByteArray("5,") << ',' << 5.0;
    QTest::newRow("blanks around") << QByteArray(" 2,5 ") << ',' << 2.5;
}

void TestNumberFormat::strToFloat()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    QFETCH(double, value);
    QCOMPARE(StrToFloat(text, separator), value);
}

void TestNumberFormat::strToFloatFails_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("separator");

    QTest::newRow("empty") << QByteArray() << ',';
    QTest::newRow("lone E") << QByteArray("E") << ',';
    QTest::newRow("1E") << QByteArray("1E") << ',';
    QTest::newRow("1E+") << QByteArray("1E+") << ',';
    QTest::newRow("lone separator") << QByteArray(",") << ',';
    QTest::newRow("other separator") << QByteArray("3.5") << ',';
    QTest::newRow("two separators") << QByteArray("1,2,3") << ',';
    QTest::newRow("thousands") << QByteArray("1 000") << ',';
    QTest::newRow("sign only") << QByteArray("-") << ',';
    QTest::newRow("letters") << QByteArray("abc") << '.';
    QTest::newRow("overflow") << QByteArray("1E400") << '.';
    QTest::newRow("inf") << QByteArray("inf") << '.';
    QTest::newRow("nan") << QByteArray("nan") << '.';
}

void TestNumberFormat::strToFloatFails()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    try {
        StrToFloat(text, separator);
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        QCOMPARE(QByteArray(error.what()),
                 QByteArray("'" + text + "' is not a valid floating point value"));
    }
}

void TestNumberFormat::formatFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("3,50") << 3.5 << 15 << 2 << ',' << QByteArray("3,50");
    QTest::newRow("point") << 3.5 << 15 << 2 << '.' << QByteArray("3.50");
    QTest::newRow("negative") << -12.5 << 15 << 2 << ',' << QByteArray("-12,50");
    QTest::newRow("zero") << 0.0 << 15 << 2 << ',' << QByteArray("0,00");
    QTest::newRow("below one") << 0.25 << 15 << 2 << ',' << QByteArray("0,25");
    QTest::newRow("rounds") << 2.346 << 15 << 2 << ',' << QByteArray("2,35");
    QTest::newRow("rounds up a digit") << 99999.999 << 15 << 2 << ',' << QByteArray("100000,00");
    QTest::newRow("no decimals") << 12.4 << 15 << 0 << ',' << QByteArray("12");
    QTest::newRow("rounded negative zero") << -0.001 << 15 << 2 << ',' << QByteArray("0,00");
    QTest::newRow("no thousands separator")
        << 1234567.0 << 15 << 2 << ',' << QByteArray("1234567,00");
    QTest::newRow("fits precision") << 12345.0 << 5 << 2 << ',' << QByteArray("12345,00");
    QTest::newRow("precision limits digits") << 1.23456 << 3 << 4 << ',' << QByteArray("1,2300");
    QTest::newRow("too many digits") << 123456.0 << 5 << 2 << ',' << QByteArray("1,2346E5");
    QTest::newRow("huge") << 1e20 << 15 << 2 << ',' << QByteArray("1E20");
    QTest::newRow("integer value") << 7.0 << 15 << 2 << ',' << QByteArray("7,00");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 15 << 2 << ','
                              << QByteArray("INF");
}

void TestNumberFormat::formatFixed()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(int, decimals);
    QFETCH(char, separator);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatFloatFixed(value, precision, decimals, separator), text);
}

void TestNumberFormat::formatGeneral_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("3,5") << 3.5 << QByteArray("3,5");
    QTest::newRow("integer") << 100.0 << QByteArray("100");
    QTest::newRow("negative") << -2.25 << QByteArray("-2,25");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("small fixed") << 0.0001 << QByteArray("0,0001");
    QTest::newRow("small exponent") << 0.00001 << QByteArray("1E-5");
    QTest::newRow("large fixed") << 1e14 << QByteArray("100000000000000");
    QTest::newRow("large exponent") << 1e15 << QByteArray("1E15");
    QTest::newRow("mantissa") << 2.5e20 << QByteArray("2,5E20");
    QTest::newRow("third") << 1.0 / 3 << QByteArray("0,333333333333333");
}

void TestNumberFormat::formatGeneral()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatFloatGeneral(value, ','), text);
}

void TestNumberFormat::localeSeparator()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Hungarian));
    QCOMPARE(LocaleDecimalSeparator(), ',');
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(LocaleDecimalSeparator(), '.');
    QLocale::setDefault(saved);
}

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_NumberFormat.moc"
