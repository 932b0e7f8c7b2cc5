#include "platform/CodePage1250.h"

#include <QTest>

class TestCodePage1250 : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips();
    void decodes_data();
    void decodes();
    void encodes_data();
    void encodes();
    void literal();
    void upperPairsLetters_data();
    void upperPairsLetters();
    void upperKeepsWhatHasNoCapital();
};

void TestCodePage1250::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = FromCp1250(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToCp1250(text), all);
    for (int b = 0; b < 256; ++b)
        QCOMPARE(ToCp1250(FromCp1250(QByteArray(1, char(b)))), QByteArray(1, char(b)));
}

void TestCodePage1250::decodes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");

    const QList<QPair<int, int>> rows = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x83, 0x0083}, {0x88, 0x0088}, {0x90, 0x0090}, {0x98, 0x0098}, {0x8A, 0x0160},
        {0x9A, 0x0161}, {0xA0, 0x00A0}, {0xC1, 0x00C1}, {0xC9, 0x00C9}, {0xD5, 0x0150},
        {0xDB, 0x0170}, {0xE1, 0x00E1}, {0xE9, 0x00E9}, {0xF3, 0x00F3}, {0xF5, 0x0151},
        {0xFB, 0x0171}, {0xFF, 0x02D9}};
    for (const auto &[byte, codePoint] : rows)
        QTest::addRow("%02X", byte) << byte << codePoint;
}

void TestCodePage1250::decodes()
{
    QFETCH(int, byte);
    QFETCH(int, codePoint);
    const QString text = FromCp1250(QByteArray(1, char(byte)));
    QCOMPARE(text.size(), 1);
    QCOMPARE(int(text[0].unicode()), codePoint);
}

void TestCodePage1250::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Hungarian") << QStringLiteral("őűŐŰáé")
                               << QByteArray("\xF5\xFB\xD5\xDB\xE1\xE9");
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0');
    QTest::newRow("no byte") << QStringLiteral("a中b") << QByteArray("a?b");
    QTest::newRow("pair without byte") << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
    QTest::newRow("lone surrogate")
        << (QString(QChar(0xD800)) + QLatin1Char('z')) << QByteArray("?z");
    QTest::newRow("high surrogate at end")
        << (QLatin1Char('a') + QString(QChar(0xD800))) << QByteArray("a?");
    QTest::newRow("lone low surrogate")
        << (QString(QChar(0xDC00)) + QLatin1Char('z')) << QByteArray("?z");
    QTest::newRow("SUB kept beside unmappable")
        << QStringLiteral("\x1A中ő") << QByteArray("\x1A?\xF5");
    QTest::newRow("Latin-1 letter outside") << QStringLiteral("ñ") << QByteArray("?");
}

void TestCodePage1250::encodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCp1250(text), bytes);
}

void TestCodePage1250::literal()
{
    QCOMPARE(Cp1250("Kilépsz a programból?"), QByteArray("Kil\xE9psz a programb\xF3l?"));
    QCOMPARE(Cp1250("A gépben nincs soros port!"), QByteArray("A g\xE9pben nincs soros port!"));
}

// The code page's small letters and their capitals, as the window shows them.
void TestCodePage1250::upperPairsLetters_data()
{
    QTest::addColumn<QString>("small");
    QTest::addColumn<QString>("capital");
    const QList<QPair<const char *, const char *>> rows = {
        {"a", "A"}, {"z", "Z"}, {"á", "Á"}, {"é", "É"}, {"í", "Í"}, {"ó", "Ó"},
        {"ö", "Ö"}, {"ő", "Ő"}, {"ú", "Ú"}, {"ü", "Ü"}, {"ű", "Ű"}, {"š", "Š"},
        {"ś", "Ś"}, {"ť", "Ť"}, {"ž", "Ž"}, {"ź", "Ź"}, {"ł", "Ł"}, {"ą", "Ą"},
        {"ş", "Ş"}, {"ľ", "Ľ"}, {"ż", "Ż"}, {"č", "Č"}, {"ř", "Ř"}, {"ţ", "Ţ"},
    };
    for (const auto &[small, capital] : rows)
        QTest::newRow(small) << QString::fromUtf8(small) << QString::fromUtf8(capital);
}

void TestCodePage1250::upperPairsLetters()
{
    QFETCH(QString, small);
    QFETCH(QString, capital);
    const QByteArray smallByte = ToCp1250(small);
    const QByteArray capitalByte = ToCp1250(capital);
    QCOMPARE(smallByte.size(), 1);
    QCOMPARE(capitalByte.size(), 1);
    QVERIFY(smallByte != capitalByte);
    QCOMPARE(UpperCp1250(smallByte), capitalByte);
    QCOMPARE(UpperCp1250(capitalByte), capitalByte);
    QCOMPARE(UpperCp1250(Cp1250("x") + smallByte + Cp1250("1")), Cp1250("X") + capitalByte + "1");
}

// ß, µ, the signs and the control bytes have no capital in the code page: every such byte
// stays, and the upper-cased text keeps its length.
void TestCodePage1250::upperKeepsWhatHasNoCapital()
{
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QByteArray upper = UpperCp1250(byte);
        QCOMPARE(upper.size(), 1);
        if (upper == byte)
            continue;
        ++changed;
        // a change is always from a small letter to its own capital
        QCOMPARE(FromCp1250(upper), FromCp1250(byte).toUpper());
    }
    for (const char *kept : {"ß", "µ", "÷", "€", "0", "@"})
        QCOMPARE(UpperCp1250(Cp1250(kept)), Cp1250(kept));
    // a-z, and the 40 small letters with accents whose capitals the code page has
    QCOMPARE(changed, 26 + 40);
}

QTEST_APPLESS_MAIN(TestCodePage1250)
#include "tst_CodePage1250.moc"
