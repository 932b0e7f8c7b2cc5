#include "text/ConvertError.h"
#include "text/EscapeNotation.h"

#include <QTest>

class TestEscapeNotation : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void failsWithMessage_data();
    void failsWithMessage();
    void encodes_data();
    void encodes();
    void everyByteReadsBack();
    void encodedTextIsOneField();
    void streamEncodesAsWhole_data();
    void streamEncodesAsWhole();
};

void TestEscapeNotation::decodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Vorex query") << QByteArray("XA/B?#013#010") << QByteArray("XA/B?\r\n");
    QTest::newRow("Omri query") << QByteArray("#001XA#002B?#004")
                                << QByteArray("\x01XA\x02"
                                              "B?\x04");
    QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("#13 at end") << QByteArray("x#13") << QByteArray("x\r");
    QTest::newRow("#1 at end") << QByteArray("#1") << QByteArray("\x01");
    QTest::newRow("#256 wraps") << QByteArray("#256") << QByteArray(1, '\0');
    QTest::newRow("#300") << QByteArray("#300") << QByteArray(",");
    QTest::newRow("#999") << QByteArray("#999") << QByteArray("\xE7");
    QTest::newRow("#-01") << QByteArray("#-01") << QByteArray("\xFF");
    QTest::newRow("#+65") << QByteArray("#+65") << QByteArray("A");
    QTest::newRow("#$41") << QByteArray("#$41") << QByteArray("A");
    QTest::newRow("#x41") << QByteArray("#x41") << QByteArray("A");
    QTest::newRow("#X41") << QByteArray("#X41") << QByteArray("A");
    QTest::newRow("# 65") << QByteArray("# 65") << QByteArray("A");
    QTest::newRow("#0x4") << QByteArray("#0x4") << QByteArray("\x04");
    QTest::newRow("#$ff") << QByteArray("#$ff") << QByteArray("\xFF");
    QTest::newRow("#035 is #") << QByteArray("#035") << QByteArray("#");
    QTest::newRow("@40 is @") << QByteArray("@40") << QByteArray("@");
    QTest::newRow("escapes not re-read") << QByteArray("#035013") << QByteArray("#013");
    QTest::newRow("@0D") << QByteArray("@0D") << QByteArray("\r");
    QTest::newRow("@0d") << QByteArray("@0d") << QByteArray("\r");
    QTest::newRow("lone @") << QByteArray("a@") << QByteArray("a\0", 2);
    QTest::newRow("@ one digit at end") << QByteArray("@A") << QByteArray("\x0A");
    QTest::newRow("@G0") << QByteArray("@G0") << QByteArray(1, '\0');
    QTest::newRow("@zz") << QByteArray("@zz") << QByteArray("S");
    QTest::newRow("@ blanks") << QByteArray("@  ") << QByteArray("\xF0");
    QTest::newRow("a#065b") << QByteArray("a#065b") << QByteArray("aAb");
    QTest::newRow("@ swallows #") << QByteArray("@#0") << QByteArray("0");
    QTest::newRow("NUL passes") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    QTest::newRow("high bytes pass") << QByteArray("\xE9\xF5") << QByteArray("\xE9\xF5");
}

void TestEscapeNotation::decodes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeEscapes(text), bytes);
}

void TestEscapeNotation::failsWithMessage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("#13 blank") << QByteArray("#13 a")
                               << QByteArray("'13 ' is not a valid integer value");
    QTest::newRow("#13a") << QByteArray("#13a") << QByteArray("'13a' is not a valid integer value");
    QTest::newRow("lone #") << QByteArray("abc#") << QByteArray("'' is not a valid integer value");
    QTest::newRow("sign only") << QByteArray("#-")
                               << QByteArray("'-' is not a valid integer value");
    QTest::newRow("prefix only") << QByteArray("#0x")
                                 << QByteArray("'0x' is not a valid integer value");
    QTest::newRow("trailing blank")
        << QByteArray("#1 ") << QByteArray("'1 ' is not a valid integer value");
    QTest::newRow("after good escapes")
        << QByteArray("#065#zz") << QByteArray("'zz' is not a valid integer value");
}

void TestEscapeNotation::failsWithMessage()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, message);
    try {
        DecodeEscapes(text);
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        QCOMPARE(QByteArray(error.what()), message);
    }
}

void TestEscapeNotation::encodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("Vorex query") << QByteArray("XA/B?\r\n") << QByteArray("XA/B?#013#010");
    QTest::newRow("Omri query") << QByteArray("\x01XA\x02"
                                              "B?\x04")
                                << QByteArray("#001XA#002B?#004");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("# and @") << QByteArray("#@") << QByteArray("#035#064");
    QTest::newRow("escape-like text") << QByteArray("#013") << QByteArray("#035013");
    QTest::newRow("NUL") << QByteArray(1, '\0') << QByteArray("#000");
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a#009b");
    QTest::newRow("DEL") << QByteArray("\x7F") << QByteArray("#127");
    QTest::newRow("high bytes") << QByteArray("\xE9\xFF") << QByteArray("#233#255");
    QTest::newRow("inner blank") << QByteArray("1 kg") << QByteArray("1 kg");
    QTest::newRow("blanks at ends") << QByteArray(" 12 ") << QByteArray("#03212#032");
    QTest::newRow("lone blank") << QByteArray(" ") << QByteArray("#032");
    QTest::newRow("two blanks") << QByteArray("  ") << QByteArray("#032#032");
    QTest::newRow("printable ASCII") << QByteArray("!~AZaz09\"'") << QByteArray("!~AZaz09\"'");
}

void TestEscapeNotation::encodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(EncodeEscapes(bytes), text);
    QCOMPARE(DecodeEscapes(text), bytes);
}

void TestEscapeNotation::everyByteReadsBack()
{
    // each value alone, at either end and inside a text, after each other value: the text
    // always reads back as exactly the bytes
    for (int value = 0; value < 256; ++value) {
        const char byte = char(value);
        for (const QByteArray &bytes : {QByteArray(1, byte), "a" + QByteArray(1, byte) + "b",
                                        QByteArray(1, byte) + "#1", " " + QByteArray(1, byte)}) {
            const QByteArray text = EncodeEscapes(bytes);
            QCOMPARE(DecodeEscapes(text), bytes);
        }
        QByteArray pairs;
        for (int other = 0; other < 256; ++other)
            pairs += QByteArray(1, byte) + char(other);
        QCOMPARE(DecodeEscapes(EncodeEscapes(pairs)), pairs);
    }
}

void TestEscapeNotation::encodedTextIsOneField()
{
    // a record keeps the text in one tab-separated field of one line, and a trimming reader
    // (the profile file) keeps it whole
    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all += char(value);
    const QByteArray text = EncodeEscapes(" " + all + " ");
    QVERIFY(!text.contains('\t'));
    QVERIFY(!text.contains('\n'));
    QVERIFY(!text.contains('\r'));
    QCOMPARE(text.trimmed(), text);
    for (char c : text)
        QVERIFY(uchar(c) >= ' ' && uchar(c) <= '~');
}

void TestEscapeNotation::streamEncodesAsWhole_data()
{
    encodes_data();
    QTest::newRow("blanks inside and at the ends") << QByteArray("  a  b  ") << QByteArray();
}

// A packet shown as its chunks come reads exactly as the whole packet written at once, however
// it is cut: in two at every place, byte by byte, with empty chunks between; and the next
// packet starts afresh.
void TestEscapeNotation::streamEncodesAsWhole()
{
    QFETCH(QByteArray, bytes);
    const QByteArray whole = EncodeEscapes(bytes);
    TEscapeStream stream;
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        QByteArray text = stream.Add(bytes.left(cut));
        text += stream.Add(bytes.mid(cut));
        text += stream.End();
        QCOMPARE(text, whole);
    }
    QByteArray text;
    for (const char byte : bytes)
        text += stream.Add(QByteArray(1, byte)) + stream.Add({});
    text += stream.End();
    QCOMPARE(text, whole);
}

QTEST_APPLESS_MAIN(TestEscapeNotation)
#include "tst_EscapeNotation.moc"
