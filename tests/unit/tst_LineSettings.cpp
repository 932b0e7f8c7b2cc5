#include "platform/LineSettings.h"

#include <QTest>

Q_DECLARE_METATYPE(TBaudRate)
Q_DECLARE_METATYPE(TParityBits)
Q_DECLARE_METATYPE(TDataBits)
Q_DECLARE_METATYPE(TStopBits)

class TestLineSettings : public QObject {
    Q_OBJECT
private slots:
    void names();
    void namesRoundTrip();
    void bitsPerSecond();
    void baudFromName_data();
    void baudFromName();
    void otherFromName();
    void cycles();
    void portSettingsText_data();
    void portSettingsText();
    void settingsTextReadsBackEveryCombination();
    void settingsTextRefused_data();
    void settingsTextRefused();
};

void TestLineSettings::names()
{
    const QList<QByteArray> baud = {"Custom", "110",    "300",    "600",   "1200",  "2400",
                                    "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                    "57600",  "115200", "128000", "256000"};
    for (int i = 0; i < baud.size(); ++i)
        QCOMPARE(BaudRateName(TBaudRate(i)), baud[i]);
    const QList<QByteArray> parity = {"None", "Odd", "Even", "Mark", "Space"};
    for (int i = 0; i < parity.size(); ++i)
        QCOMPARE(ParityName(TParityBits(i)), parity[i]);
    const QList<QByteArray> dataBits = {"5", "6", "7", "8"};
    for (int i = 0; i < dataBits.size(); ++i)
        QCOMPARE(DataBitsName(TDataBits(i)), dataBits[i]);
    const QList<QByteArray> stopBits = {"1", "1.5", "2"};
    for (int i = 0; i < stopBits.size(); ++i)
        QCOMPARE(StopBitsName(TStopBits(i)), stopBits[i]);
}

void TestLineSettings::namesRoundTrip()
{
    for (int i = 0; i <= br256000; ++i)
        QCOMPARE(BaudRateFromName(BaudRateName(TBaudRate(i))), TBaudRate(i));
    for (int i = 0; i <= prSpace; ++i)
        QCOMPARE(ParityFromName(ParityName(TParityBits(i))), TParityBits(i));
    for (int i = 0; i <= dbEight; ++i)
        QCOMPARE(DataBitsFromName(DataBitsName(TDataBits(i))), TDataBits(i));
    for (int i = 0; i <= sbTwoStopBits; ++i)
        QCOMPARE(StopBitsFromName(StopBitsName(TStopBits(i))), TStopBits(i));
}

void TestLineSettings::bitsPerSecond()
{
    const QList<qint32> rates = {9600,  110,   300,   600,   1200,  2400,   4800,   9600,
                                 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int i = 0; i < rates.size(); ++i)
        QCOMPARE(BaudRateBitsPerSecond(TBaudRate(i)), rates[i]);
}

void TestLineSettings::baudFromName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<TBaudRate>("value");

    QTest::newRow("19200") << QByteArray("19200") << br19200;
    QTest::newRow("custom") << QByteArray("custom") << brCustom;
    QTest::newRow("cUsToM") << QByteArray("cUsToM") << brCustom;
    QTest::newRow("110") << QByteArray("110") << br110;
    QTest::newRow("150 unknown") << QByteArray("150") << br9600;
    QTest::newRow("leading blank") << QByteArray(" 4800") << br9600;
    QTest::newRow("trailing blank") << QByteArray("4800 ") << br9600;
    QTest::newRow("empty") << QByteArray() << br9600;
    QTest::newRow("trailing NUL") << QByteArray("4800\0", 5) << br9600;
}

void TestLineSettings::baudFromName()
{
    QFETCH(QByteArray, name);
    QFETCH(TBaudRate, value);
    QCOMPARE(BaudRateFromName(name), value);
}

void TestLineSettings::otherFromName()
{
    QCOMPARE(ParityFromName("even"), prEven);
    QCOMPARE(ParityFromName("ODD"), prOdd);
    QCOMPARE(ParityFromName("sPaCe"), prSpace);
    QCOMPARE(ParityFromName("E"), prNone);
    QCOMPARE(ParityFromName("Even "), prNone);
    QCOMPARE(DataBitsFromName("7"), dbSeven);
    QCOMPARE(DataBitsFromName("9"), dbEight);
    QCOMPARE(DataBitsFromName(" 7"), dbEight);
    QCOMPARE(StopBitsFromName("1.5"), sbOne5StopBits);
    QCOMPARE(StopBitsFromName("1,5"), sbOneStopBit);
    QCOMPARE(StopBitsFromName("2"), sbTwoStopBits);
    QCOMPARE(StopBitsFromName("3"), sbOneStopBit);
}

void TestLineSettings::cycles()
{
    // The value each button steps to, from every value of the setting.
    const QList<TBaudRate> baud = {br110, br300, br600, br1200, br2400, br4800, br9600, br110,
                                   br110, br110, br110, br110,  br110,  br110,  br110,  br110};
    for (int i = 0; i < baud.size(); ++i)
        QCOMPARE(NextBaudRate(TBaudRate(i)), baud[i]);
    const QList<TParityBits> parity = {prOdd, prEven, prNone, prNone, prNone};
    for (int i = 0; i < parity.size(); ++i)
        QCOMPARE(NextParity(TParityBits(i)), parity[i]);
    const QList<TDataBits> dataBits = {dbSeven, dbSeven, dbEight, dbSeven};
    for (int i = 0; i < dataBits.size(); ++i)
        QCOMPARE(NextDataBits(TDataBits(i)), dataBits[i]);
    const QList<TStopBits> stopBits = {sbTwoStopBits, sbTwoStopBits, sbOneStopBit};
    for (int i = 0; i < stopBits.size(); ++i)
        QCOMPARE(NextStopBits(TStopBits(i)), stopBits[i]);
}

void TestLineSettings::portSettingsText_data()
{
    QTest::addColumn<TBaudRate>("baud");
    QTest::addColumn<TParityBits>("parity");
    QTest::addColumn<TDataBits>("dataBits");
    QTest::addColumn<TStopBits>("stopBits");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("default") << br4800 << prNone << dbEight << sbOneStopBit
                             << QByteArray("4800,N,8,1");
    QTest::newRow("even") << br9600 << prEven << dbSeven << sbTwoStopBits
                          << QByteArray("9600,E,7,2");
    QTest::newRow("custom") << brCustom << prMark << dbFive << sbOne5StopBits
                            << QByteArray("Custom,M,5,1.5");
    QTest::newRow("space odd") << br256000 << prSpace << dbSix << sbOneStopBit
                               << QByteArray("256000,S,6,1");
    QTest::newRow("odd") << br110 << prOdd << dbEight << sbOneStopBit << QByteArray("110,O,8,1");
}

void TestLineSettings::portSettingsText()
{
    QFETCH(TBaudRate, baud);
    QFETCH(TParityBits, parity);
    QFETCH(TDataBits, dataBits);
    QFETCH(TStopBits, stopBits);
    QFETCH(QByteArray, text);
    QCOMPARE(PortSettingsText(TLineSettings{baud, parity, dataBits, stopBits}), text);
}

// A settings text given on the command line is read back exactly, whatever it names.
void TestLineSettings::settingsTextReadsBackEveryCombination()
{
    for (int b = brCustom; b <= br256000; ++b)
        for (int p = prNone; p <= prSpace; ++p)
            for (int d = dbFive; d <= dbEight; ++d)
                for (int s = sbOneStopBit; s <= sbTwoStopBits; ++s) {
                    const TLineSettings written{TBaudRate(b), TParityBits(p), TDataBits(d),
                                                TStopBits(s)};
                    TLineSettings read{br110, prOdd, dbSeven, sbTwoStopBits};
                    QVERIFY2(ReadSettingsText(PortSettingsText(written), read),
                             PortSettingsText(written).constData());
                    QCOMPARE(read, written);
                    QVERIFY(ReadSettingsText(PortSettingsText(written).toLower(), read));
                    QCOMPARE(read, written);
                }
}

// Where the profile rule falls back on defaults, a settings text is refused.
void TestLineSettings::settingsTextRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    for (const char *text : {"", "4800", "4800,E,8", "4800,E,8,1,", "150,N,8,1", "4800,X,8,1",
                             "4800,Even,8,1", "4800,E,9,1", "4800,E,8,3", " 4800,E,8,1",
                             "4800, E,8,1", "4800,E,8,1 "})
        QTest::newRow(text) << QByteArray(text);
}

void TestLineSettings::settingsTextRefused()
{
    QFETCH(QByteArray, text);
    TLineSettings settings{br110, prOdd, dbSeven, sbTwoStopBits};
    QVERIFY(!ReadSettingsText(text, settings));
    QCOMPARE(settings, (TLineSettings{br110, prOdd, dbSeven, sbTwoStopBits}));
}

QTEST_APPLESS_MAIN(TestLineSettings)
#include "tst_LineSettings.moc"
