#include "text/TextUtils.h"

#include <QTest>

class TestTextUtils : public QObject {
    Q_OBJECT
private slots:
    void fieldAt_data();
    void fieldAt();
    void wordAt_data();
    void wordAt();
    void extractItemMergeAndQuotes_data();
    void extractItemMergeAndQuotes();
    void minus128FindsNothing();
    void wordCount_data();
    void wordCount();
    void stripChar_data();
    void stripChar();
    void strToIntBase_data();
    void strToIntBase();
    void translateChars_data();
    void translateChars();
    void copyRange_data();
    void copyRange();
};

void TestTextUtils::fieldAt_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray ports = "COM1|COM3|COM4";
    QTest::newRow("first") << 1 << '|' << ports << QByteArray("COM1");
    QTest::newRow("third") << 3 << '|' << ports << QByteArray("COM4");
    QTest::newRow("past the end") << 4 << '|' << ports << QByteArray();
    QTest::newRow("last from end") << -1 << '|' << ports << QByteArray("COM4");
    QTest::newRow("first from end") << -3 << '|' << ports << QByteArray("COM1");
    QTest::newRow("before the start") << -4 << '|' << ports << QByteArray();
    QTest::newRow("zero") << 0 << '|' << ports << QByteArray();
    QTest::newRow("comma") << 2 << ',' << QByteArray("4800,E,8,1") << QByteArray("E");
    QTest::newRow("comma past") << 5 << ',' << QByteArray("4800,E,8,1") << QByteArray();
    QTest::newRow("empty middle") << 2 << '|' << QByteArray("a||b") << QByteArray();
    QTest::newRow("after empty") << 3 << '|' << QByteArray("a||b") << QByteArray("b");
    QTest::newRow("leading separator") << 1 << '|' << QByteArray("|a") << QByteArray();
    QTest::newRow("trailing separator") << -1 << '|' << QByteArray("a|b|") << QByteArray();
    QTest::newRow("empty text") << 1 << '|' << QByteArray() << QByteArray();
    QTest::newRow("empty text from end") << -1 << '|' << QByteArray() << QByteArray();
    QTest::newRow("quoted separator") << 2 << '|' << QByteArray("x|\"b|c\"|d") << QByteArray("b|c");
    QTest::newRow("after quoted") << 3 << '|' << QByteArray("x|\"b|c\"|d") << QByteArray("d");
    QTest::newRow("doubled quote") << 1 << '|' << QByteArray("\"x\"\"y\"|z") << QByteArray("x\"y");
    QTest::newRow("quotes inside")
        << 1 << '|' << QByteArray("ab\"cd\"ef|g") << QByteArray("abcdef");
    QTest::newRow("empty quotes") << 1 << '|' << QByteArray("a\"\"b|c") << QByteArray("ab");
    QTest::newRow("unclosed quote") << 1 << '|' << QByteArray("\"abc|def") << QByteArray("abc|def");
    QTest::newRow("unclosed quote no item 2")
        << 2 << '|' << QByteArray("\"abc|def") << QByteArray();
    QTest::newRow("doubled quote outside")
        << 1 << '|' << QByteArray("a\"\"\"b|c\"|d") << QByteArray("a\"b|c");
    QTest::newRow("quoted field value")
        << 1 << '|' << QByteArray("\"A|B\" | x") << QByteArray("A|B ");
}

void TestTextUtils::fieldAt()
{
    QFETCH(int, item);
    QFETCH(char, separator);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(FieldAt(qint8(item), separator, text), expected);
}

void TestTextUtils::wordAt_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray padded = "  7 8 ";
    QTest::newRow("1") << 1 << padded << QByteArray("7");
    QTest::newRow("2") << 2 << padded << QByteArray("8");
    QTest::newRow("3") << 3 << padded << QByteArray();
    QTest::newRow("-1 trailing blank") << -1 << padded << QByteArray();
    QTest::newRow("-2") << -2 << padded << QByteArray("8");
    QTest::newRow("tab") << 2 << QByteArray("a\t\t b") << QByteArray("b");
    QTest::newRow("no quoting") << 2 << QByteArray("a \"b c\"") << QByteArray("\"b");
    QTest::newRow("blanks only") << 1 << QByteArray("   ") << QByteArray();
}

void TestTextUtils::wordAt()
{
    QFETCH(int, item);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(WordAt(qint8(item), text), expected);
}

void TestTextUtils::extractItemMergeAndQuotes_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("merge run") << 2 << QByteArray("a;;;b") << true << QByteArray("b");
    QTest::newRow("no merge run") << 2 << QByteArray("a;;;b") << false << QByteArray();
    QTest::newRow("merge leading") << 1 << QByteArray(";;a") << true << QByteArray("a");
    QTest::newRow("merge trailing empty") << -1 << QByteArray("a;") << true << QByteArray();
    // Dropped quote marks add nothing, so the separator after them is still merged.
    QTest::newRow("merge after empty quotes") << 1 << QByteArray("'';a") << true << QByteArray("a");
    // Any quote character closes a stretch, not only the one that opened it.
    QTest::newRow("other quote closes")
        << 1 << QByteArray("'a;b\";c") << false << QByteArray("a;b");
    QTest::newRow("other quote closes, next")
        << 2 << QByteArray("'a;b\";c") << false << QByteArray("c");
    // A doubled quote only counts inside a quoted stretch.
    QTest::newRow("doubled only inside") << 1 << QByteArray("''a;b") << false << QByteArray("a");
    QTest::newRow("doubled inside") << 1 << QByteArray("'a''b';c") << false << QByteArray("a'b");
    QTest::newRow("mixed pair is no double")
        << 1 << QByteArray("'a'\"b\";c") << false << QByteArray("ab");
}

void TestTextUtils::extractItemMergeAndQuotes()
{
    QFETCH(int, item);
    QFETCH(QByteArray, text);
    QFETCH(bool, merge);
    QFETCH(QByteArray, expected);
    TCharSet separators;
    separators.set(';');
    TCharSet quotes;
    quotes.set('\'');
    quotes.set('"');
    QCOMPARE(ExtractItem(qint8(item), text, separators, quotes, merge), expected);
}

void TestTextUtils::minus128FindsNothing()
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "x|";
    QCOMPARE(FieldAt(-127, '|', text), QByteArray("x"));
    QCOMPARE(FieldAt(-128, '|', text), QByteArray());
    QCOMPARE(FieldAt(127, '|', text), QByteArray("x"));
}

void TestTextUtils::wordCount_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("rates") << QByteArray("2400 4800 1200 9600 600 300 150 110 14400 19200") << 10;
    QTest::newRow("parities") << QByteArray("Odd Even None") << 3;
    QTest::newRow("padded") << QByteArray(" a  b  ") << 2;
    QTest::newRow("tabs") << QByteArray("a\tb\t\tc") << 3;
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("blanks") << QByteArray("   ") << 1;
    QTest::newRow("one") << QByteArray("a") << 1;
}

void TestTextUtils::wordCount()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(WordCount(text), expected);
}

void TestTextUtils::stripChar_data()
{
    QTest::addColumn<char>("mode");
    QTest::addColumn<char>("c");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("A line feeds") << 'A' << '\n'
                                  << QByteArray("COM1\r\nCOM3\r\n") << QByteArray("COM1\rCOM3\r");
    QTest::newRow("a lower case") << 'a' << ' ' << QByteArray(" a b ") << QByteArray("ab");
    QTest::newRow("b lower case") << 'b' << '|' << QByteArray("|COM1|COM3|")
                                  << QByteArray("COM1|COM3");
    QTest::newRow("B runs") << 'B' << '|' << QByteArray("||a||b||") << QByteArray("a||b");
    QTest::newRow("B all") << 'B' << '|' << QByteArray("|||") << QByteArray();
    QTest::newRow("L") << 'L' << ' ' << QByteArray("  ab  ") << QByteArray("ab  ");
    QTest::newRow("R") << 'R' << ' ' << QByteArray("  ab  ") << QByteArray("  ab");
    QTest::newRow("X unchanged") << 'X' << ' ' << QByteArray("  ab  ") << QByteArray("  ab  ");
    QTest::newRow("B keeps tabs") << 'B' << ' ' << QByteArray(" \tab\t ") << QByteArray("\tab\t");
    QTest::newRow("empty") << 'B' << ' ' << QByteArray() << QByteArray();
    QTest::newRow("NUL byte") << 'A' << '\0' << QByteArray("a\0b\0", 4) << QByteArray("ab");
}

void TestTextUtils::stripChar()
{
    QFETCH(char, mode);
    QFETCH(char, c);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(StripChar(mode, c, text), expected);
}

void TestTextUtils::strToIntBase_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("1f") << QByteArray("1f") << 16 << 31;
    QTest::newRow("FF") << QByteArray("FF") << 16 << 255;
    QTest::newRow("0D") << QByteArray("0D") << 16 << 13;
    QTest::newRow("g") << QByteArray("g") << 16 << 16;
    QTest::newRow("zz") << QByteArray("zz") << 16 << 35 * 16 + 35;
    QTest::newRow("G0") << QByteArray("G0") << 16 << 256;
    QTest::newRow("1") << QByteArray("1") << 16 << 1;
    QTest::newRow("empty") << QByteArray() << 16 << 0;
    QTest::newRow("1 blank") << QByteArray("1 ") << 16 << 0;
    QTest::newRow("blank") << QByteArray(" ") << 16 << -16;
    QTest::newRow("777 octal") << QByteArray("777") << 8 << 511;
    QTest::newRow("wraps to -1") << QByteArray("FFFFFFFF") << 16 << -1;
    QTest::newRow("wraps past 32 bits") << QByteArray("100000001") << 16 << 1;
    QTest::newRow("high byte") << QByteArray("\xE9") << 16 << 0xE9 - 55;
    QTest::newRow("base 0") << QByteArray("12") << 0 << 2;
    QTest::newRow("base 255") << QByteArray("11") << 255 << 256;
}

void TestTextUtils::strToIntBase()
{
    QFETCH(QByteArray, text);
    QFETCH(int, base);
    QFETCH(qint32, expected);
    QCOMPARE(StrToIntBase(text, quint8(base)), expected);
}

void TestTextUtils::translateChars_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("CR to bar") << QByteArray("\r") << QByteArray("|") << QByteArray("COM1\rCOM3\r")
                               << QByteArray("COM1|COM3|");
    QTest::newRow("translated once")
        << QByteArray("ab") << QByteArray("bc") << QByteArray("aabb") << QByteArray("bbcc");
    QTest::newRow("swap") << QByteArray("ab") << QByteArray("ba") << QByteArray("abab")
                          << QByteArray("baba");
    QTest::newRow("first occurrence")
        << QByteArray("aa") << QByteArray("xy") << QByteArray("a") << QByteArray("x");
    QTest::newRow("shorter replacement")
        << QByteArray("abc") << QByteArray("x") << QByteArray("abcd") << QByteArray("xbcd");
    QTest::newRow("empty replacement")
        << QByteArray("a") << QByteArray() << QByteArray("aa") << QByteArray("aa");
    QTest::newRow("empty text") << QByteArray("a") << QByteArray("b") << QByteArray()
                                << QByteArray();
    QTest::newRow("NUL") << QByteArray("\0", 1) << QByteArray("-") << QByteArray("a\0b", 3)
                         << QByteArray("a-b");
}

void TestTextUtils::translateChars()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(TranslateChars(source, replacement, text), expected);
}

void TestTextUtils::copyRange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("2..4") << 2 << 4 << QByteArray("bcd");
    QTest::newRow("0..2 keeps count") << 0 << 2 << QByteArray("abc");
    QTest::newRow("-2..2") << -2 << 2 << QByteArray("abcde");
    QTest::newRow("4..3") << 4 << 3 << QByteArray();
    QTest::newRow("5..9") << 5 << 9 << QByteArray("ef");
    QTest::newRow("6..6") << 6 << 6 << QByteArray("f");
    QTest::newRow("7..9") << 7 << 9 << QByteArray();
    QTest::newRow("extremes") << INT_MIN << INT_MAX << QByteArray("abcdef");
    QTest::newRow("reversed extremes") << INT_MAX << INT_MIN << QByteArray();
}

void TestTextUtils::copyRange()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QByteArray, expected);
    QCOMPARE(CopyRange("abcdef", first, last), expected);
}

QTEST_APPLESS_MAIN(TestTextUtils)
#include "tst_TextUtils.moc"
