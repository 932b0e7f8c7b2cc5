#include "platform/IniDocument.h"

#include <QElapsedTimer>
#include <QTest>

using Names = QList<QByteArray>;

class TestIniDocument : public QObject {
    Q_OBJECT
private slots:
    void builtInProfileText();
    void lineEnds_data();
    void lineEnds();
    void rules_data();
    void rules();
    void duplicateEntries();
    void lastSectionWins();
    void lineWithoutEquals();
    void reloadReplaces();
    void noSection();
    void binaryGarbage();
    void hugeLine();
    void manyEntries();
};

void TestIniDocument::builtInProfileText()
{
    TIniDocument ini;
    ini.LoadText("[tipus]\r\n"
                 "Vorex=XA/B?#013#010 | A/B=00123SF | /B= | 4800,E,8,1\r\n"
                 "Kelda=XB#013 | 000123456 | 000 | 2400,N,7,2\r\n"
                 "Omri=#001XA#002B?#004\r\n"
                 "Tarvento=20050026#013#010\r\n");
    QVERIFY(ini.HasSection("tipus"));
    QCOMPARE(ini.EntryNames("tipus"), Names({"Vorex", "Kelda", "Omri", "Tarvento"}));
    QCOMPARE(ini.Value("tipus", "Vorex"),
             QByteArray("XA/B?#013#010 | A/B=00123SF | /B= | 4800,E,8,1"));
    QCOMPARE(ini.Value("TIPUS", "omri"), QByteArray("#001XA#002B?#004"));
    QCOMPARE(ini.Value("tipus", "Nobody"), QByteArray());
    QCOMPARE(ini.Value("other", "Vorex"), QByteArray());
    QCOMPARE(ini.EntryNames("other"), Names());
}

void TestIniDocument::lineEnds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF") << QByteArray("[s]\r\na=1\r\nb=2\r\n");
    QTest::newRow("LF") << QByteArray("[s]\na=1\nb=2");
    QTest::newRow("CR") << QByteArray("[s]\ra=1\rb=2\r");
    QTest::newRow("mixed") << QByteArray("[s]\n\ra=1\r\n\r\nb=2");
}

void TestIniDocument::lineEnds()
{
    QFETCH(QByteArray, text);
    TIniDocument ini;
    ini.LoadText(text);
    QCOMPARE(ini.EntryNames("s"), Names({"a", "b"}));
    QCOMPARE(ini.Value("s", "a"), QByteArray("1"));
    QCOMPARE(ini.Value("s", "b"), QByteArray("2"));
}

// One line inside section [s] and the one entry name and value it gives.
void TestIniDocument::rules_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("stripped") << QByteArray(" \t a = b c \t\x01") << QByteArray("a")
                              << QByteArray("b c");
    QTest::newRow("later = in value")
        << QByteArray("a=b=c") << QByteArray("a") << QByteArray("b=c");
    QTest::newRow("empty value") << QByteArray("a=") << QByteArray("a") << QByteArray();
    QTest::newRow("empty name") << QByteArray("=v") << QByteArray() << QByteArray("v");
    QTest::newRow("semicolon inside")
        << QByteArray("a=b;c") << QByteArray("a") << QByteArray("b;c");
    QTest::newRow("bracketed name") << QByteArray("[a]=b") << QByteArray("[a]") << QByteArray("b");
    QTest::newRow("accented name")
        << QByteArray("\xC1rv\xEDz=1") << QByteArray("\xC1rv\xEDz") << QByteArray("1");
    QTest::newRow("NUL in value") << QByteArray("a=b\0c", 5) << QByteArray("a")
                                  << QByteArray("b\0c", 3);
}

void TestIniDocument::rules()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    TIniDocument ini;
    ini.LoadLines({"; comment=1", "x=before any section", "[s]", "", "  ; a=comment", line});
    QCOMPARE(ini.EntryNames("s"), Names({name}));
    QCOMPARE(ini.Value("s", name), value);
}

void TestIniDocument::duplicateEntries()
{
    TIniDocument ini;
    ini.LoadText("[s]\nScale=1\nother=2\nSCALE=3\n");
    QCOMPARE(ini.EntryNames("s"), Names({"Scale", "other", "SCALE"}));
    QCOMPARE(ini.Value("s", "Scale"), QByteArray("3"));
    QCOMPARE(ini.Value("s", "scale"), QByteArray("3"));
}

void TestIniDocument::lastSectionWins()
{
    TIniDocument ini;
    ini.LoadText("[Tipus]\na=1\nb=2\n[other]\nc=3\n[ TIPUS ]\nd=4\n");
    QCOMPARE(ini.EntryNames("tipus"), Names({"d"}));
    QCOMPARE(ini.Value("tipus", "a"), QByteArray());
    QCOMPARE(ini.Value("other", "c"), QByteArray("3"));
    // Accented letters are not folded: they name a different section.
    ini.LoadText("[\xE1]\na=1\n");
    QVERIFY(ini.HasSection("\xE1"));
    QVERIFY(!ini.HasSection("\xC1"));
}

void TestIniDocument::lineWithoutEquals()
{
    TIniDocument ini;
    ini.LoadText("[s]\nNoValue\na=1\n[broken\nb=2\n");
    QCOMPARE(ini.EntryNames("s"), Names({"a", "b"}));
    QCOMPARE(ini.Value("s", "NoValue"), QByteArray());
    QVERIFY(!ini.HasSection("broken"));
}

void TestIniDocument::reloadReplaces()
{
    TIniDocument ini;
    ini.LoadText("[s]\na=1\n");
    ini.LoadText("[t]\nb=2\n");
    QVERIFY(!ini.HasSection("s"));
    QCOMPARE(ini.Value("t", "b"), QByteArray("2"));
}

void TestIniDocument::noSection()
{
    TIniDocument ini;
    ini.LoadText("a=1\nb=2\n");
    QVERIFY(!ini.HasSection("tipus"));
    QCOMPARE(ini.EntryNames("tipus"), Names());
    ini.LoadText(QByteArray());
    QCOMPARE(ini.EntryNames(""), Names());
    ini.LoadText("[]\n=x\n");
    QVERIFY(ini.HasSection(""));
    QCOMPARE(ini.Value("", ""), QByteArray("x"));
}

void TestIniDocument::binaryGarbage()
{
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    TIniDocument ini;
    ini.LoadText("[s]\n" + garbage + "\nlast=ok\n");
    QCOMPARE(ini.Value("s", "last"), QByteArray("ok"));
    QVERIFY(ini.EntryNames("s").contains("last"));
}

void TestIniDocument::hugeLine()
{
    const QByteArray big(1024 * 1024, 'v');
    TIniDocument ini;
    ini.LoadText("[s]\nbig=" + big + "\nsmall=1\n");
    QCOMPARE(ini.Value("s", "big"), big);
    QCOMPARE(ini.Value("s", "small"), QByteArray("1"));
}

void TestIniDocument::manyEntries()
{
    constexpr int Count = 100000;
    QByteArray text = "[s]\n";
    for (int i = 0; i < Count; ++i)
        text += "name" + QByteArray::number(i) + "=" + QByteArray::number(i * 2) + "\n";
    TIniDocument ini;
    ini.LoadText(text);
    const Names names = ini.EntryNames("s");
    QCOMPARE(names.size(), Count);
    QCOMPARE(names.first(), QByteArray("name0"));
    QCOMPARE(names.last(), QByteArray("name99999"));
    for (int i = 0; i < Count; i += 997)
        QCOMPARE(ini.Value("s", "NAME" + QByteArray::number(i)), QByteArray::number(i * 2));
}

QTEST_APPLESS_MAIN(TestIniDocument)
#include "tst_IniDocument.moc"
