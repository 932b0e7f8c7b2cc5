#include "platform/Profile.h"

#include <QTest>

Q_DECLARE_METATYPE(TBaudRate)
Q_DECLARE_METATYPE(TParityBits)
Q_DECLARE_METATYPE(TDataBits)
Q_DECLARE_METATYPE(TStopBits)

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void lineSettings_data();
    void lineSettings();
};

void TestProfile::fields_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<QByteArray>("settings");

    QTest::newRow("Vorex") << QByteArray("XA/B?#013#010 | A/B=00123SF | /B= | 4800,E,8,1")
                           << QByteArray("XA/B?#013#010") << QByteArray("A/B=00123SF")
                           << QByteArray("/B=") << QByteArray("4800,E,8,1");
    QTest::newRow("Kelda") << QByteArray("XB#013 | 000123456 | 000 | 2400,N,7,2")
                           << QByteArray("XB#013") << QByteArray("000123456") << QByteArray("000")
                           << QByteArray("2400,N,7,2");
    QTest::newRow("Omri") << QByteArray("#001XA#002B?#004") << QByteArray("#001XA#002B?#004")
                          << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("quoted bar") << QByteArray("\"A|B\" | x") << QByteArray("A|B") << QByteArray("x")
                                << QByteArray() << QByteArray();
    QTest::newRow("tabs kept") << QByteArray("\tq\t | r") << QByteArray("\tq\t") << QByteArray("r")
                               << QByteArray() << QByteArray();
    QTest::newRow("settings inner blanks kept")
        << QByteArray("q|r|f| 4800, E, 7, 2 ") << QByteArray("q") << QByteArray("r")
        << QByteArray("f") << QByteArray("4800, E, 7, 2");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                           << QByteArray();
}

void TestProfile::fields()
{
    QFETCH(QByteArray, value);
    const TProfile profile = ParseProfile(value);
    QTEST(profile.Query, "query");
    QTEST(profile.Reply, "reply");
    QTEST(profile.Fragment, "fragment");
    QTEST(profile.Settings, "settings");
}

void TestProfile::lineSettings_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<TBaudRate>("baud");
    QTest::addColumn<TParityBits>("parity");
    QTest::addColumn<TDataBits>("dataBits");
    QTest::addColumn<TStopBits>("stopBits");

    QTest::newRow("Vorex") << QByteArray("4800,E,8,1") << br4800 << prEven << dbEight
                           << sbOneStopBit;
    QTest::newRow("Kelda") << QByteArray("2400,N,7,2") << br2400 << prNone << dbSeven
                           << sbTwoStopBits;
    QTest::newRow("blanks after commas")
        << QByteArray("4800, E, 7, 2") << br4800 << prOdd << dbEight << sbOneStopBit;
    QTest::newRow("lower-case parity")
        << QByteArray("4800,e,8,1") << br4800 << prOdd << dbEight << sbOneStopBit;
    QTest::newRow("rate only") << QByteArray("9600") << br9600 << prOdd << dbEight << sbOneStopBit;
    QTest::newRow("odd letter") << QByteArray("110,O,5,1.5") << br110 << prOdd << dbFive
                                << sbOne5StopBits;
    QTest::newRow("parity word") << QByteArray("19200,Even,6,2") << br19200 << prOdd << dbSix
                                 << sbTwoStopBits;
    QTest::newRow("custom rate") << QByteArray("custom,N,8,1") << brCustom << prNone << dbEight
                                 << sbOneStopBit;
    QTest::newRow("unknown values")
        << QByteArray("150,N,9,3") << br9600 << prNone << dbEight << sbOneStopBit;
}

void TestProfile::lineSettings()
{
    QFETCH(QByteArray, field);
    const TLineSettings settings = ProfileLineSettings(field);
    QTEST(settings.baudRate, "baud");
    QTEST(settings.parity, "parity");
    QTEST(settings.dataBits, "dataBits");
    QTEST(settings.stopBits, "stopBits");
}

QTEST_APPLESS_MAIN(TestProfile)
#include "tst_Profile.moc"
