// The settings text that ks and ks-scalesim share: written one way, read exactly (command
// lines, the record) or as the window reads a profile's field.

#include "text/SettingsNotation.h"

#include <QTest>

Q_DECLARE_METATYPE(TSettingsFields)

class TestSettingsNotation : public QObject {
    Q_OBJECT
private slots:
    void writes_data();
    void writes();
    void readings_data();
    void readings();
};

void TestSettingsNotation::writes_data()
{
    QTest::addColumn<TSettingsFields>("fields");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("Vorex") << TSettingsFields{4800, 'E', 8, 10} << QByteArray("4800,E,8,1");
    QTest::newRow("one and a half")
        << TSettingsFields{110, 'M', 5, 15} << QByteArray("110,M,5,1.5");
    QTest::newRow("custom rate") << TSettingsFields{CustomBaud, 'S', 6, 20}
                                 << QByteArray("Custom,S,6,2");
    QTest::newRow("a rate without a button")
        << TSettingsFields{76800, 'O', 7, 20} << QByteArray("76800,O,7,2");
}

void TestSettingsNotation::writes()
{
    QFETCH(TSettingsFields, fields);
    QFETCH(QByteArray, text);
    QCOMPARE(SettingsFieldsText(fields), text);
    TSettingsFields read{1, 'N', 5, 20};
    QVERIFY(ReadSettingsFields(text, read));
    QVERIFY(read == fields);
}

// Each text read both ways; a reading is shown as the text written from what it gave, empty
// where the exact reading refuses.
void TestSettingsNotation::readings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("exactly");
    QTest::addColumn<QByteArray>("asProfile");
    const QByteArray refused;
    QTest::newRow("Vorex") << QByteArray("4800,E,8,1") << QByteArray("4800,E,8,1")
                           << QByteArray("4800,E,8,1");
    QTest::newRow("Kelda") << QByteArray("2400,N,7,2") << QByteArray("2400,N,7,2")
                           << QByteArray("2400,N,7,2");
    // the profile rule knows only E and N, as written; anything else is odd
    QTest::newRow("mark") << QByteArray("110,M,5,1.5") << QByteArray("110,M,5,1.5")
                          << QByteArray("110,O,5,1.5");
    QTest::newRow("lower case") << QByteArray("custom,e,6,2") << QByteArray("Custom,E,6,2")
                                << QByteArray("Custom,O,6,2");
    QTest::newRow("parity word") << QByteArray("19200,Even,6,2") << refused
                                 << QByteArray("19200,O,6,2");
    QTest::newRow("blanks after commas")
        << QByteArray("4800, E, 7, 2") << refused << QByteArray("4800,O,8,1");
    QTest::newRow("rate only") << QByteArray("9600") << refused << QByteArray("9600,O,8,1");
    QTest::newRow("empty") << QByteArray() << refused << QByteArray("9600,O,8,1");
    QTest::newRow("fifth field") << QByteArray("4800,E,8,1,x") << refused
                                 << QByteArray("4800,E,8,1");
    QTest::newRow("trailing comma")
        << QByteArray("4800,E,8,1,") << refused << QByteArray("4800,E,8,1");
    QTest::newRow("values out of range")
        << QByteArray("150,N,9,3") << refused << QByteArray("150,N,8,1");
    QTest::newRow("unknown parity")
        << QByteArray("4800,X,8,1") << refused << QByteArray("4800,O,8,1");
    QTest::newRow("leading zero") << QByteArray("04800,E,8,1") << refused
                                  << QByteArray("9600,E,8,1");
    QTest::newRow("signed rate") << QByteArray("+4800,E,8,1") << refused
                                 << QByteArray("9600,E,8,1");
    QTest::newRow("zero rate") << QByteArray("0,E,8,1") << refused << QByteArray("9600,E,8,1");
    QTest::newRow("nine digits") << QByteArray("123456789,N,8,1") << QByteArray("123456789,N,8,1")
                                 << QByteArray("123456789,N,8,1");
    QTest::newRow("ten digits") << QByteArray("1234567890,N,8,1") << refused
                                << QByteArray("9600,N,8,1");
    QTest::newRow("blank at the end")
        << QByteArray("4800,E,8,2 ") << refused << QByteArray("4800,E,8,1");
}

void TestSettingsNotation::readings()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, exactly);
    QFETCH(QByteArray, asProfile);
    const TSettingsFields untouched{1, 'S', 5, 15};
    TSettingsFields read = untouched;
    QCOMPARE(ReadSettingsFields(text, read), !exactly.isEmpty());
    QCOMPARE(SettingsFieldsText(read), exactly.isEmpty() ? SettingsFieldsText(untouched) : exactly);
    QCOMPARE(SettingsFieldsText(ReadProfileSettingsFields(text)), asProfile);
}

QTEST_APPLESS_MAIN(TestSettingsNotation)
#include "tst_SettingsNotation.moc"
