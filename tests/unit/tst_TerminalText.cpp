// The terminal's character set: what the technician types is read in it, what the program says
// is written in it, and texts become the console's code page 1250 or are refused.

#include "shell/TerminalText.h"

#include <QTest>

class TestTerminalText : public QObject {
    Q_OBJECT
private slots:
    void charsetOfTheLocale_data();
    void charsetOfTheLocale();
    void readsAndWrites_data();
    void readsAndWrites();
    void codePageBytes_data();
    void codePageBytes();
};

// A locale that names plain ASCII (C, POSIX) says nothing of the terminal: taken as UTF-8.
void TestTerminalText::charsetOfTheLocale_data()
{
    QTest::addColumn<QByteArray>("named");
    QTest::addColumn<QByteArray>("taken");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("Latin-2") << QByteArray("ISO-8859-2") << QByteArray("ISO-8859-2");
    QTest::newRow("C locale") << QByteArray("ANSI_X3.4-1968") << QByteArray("UTF-8");
    QTest::newRow("unnamed") << QByteArray() << QByteArray("UTF-8");
    QTest::newRow("unknown") << QByteArray("NO-SUCH-SET") << QByteArray("UTF-8");
}

void TestTerminalText::charsetOfTheLocale()
{
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, taken);
    QCOMPARE(TTerminalText(named).Charset(), taken);
}

void TestTerminalText::readsAndWrites_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("M\xC3\xA9rleg \xC5\x91")
                           << QStringLiteral("Mérleg ő");
    QTest::newRow("Latin-2") << QByteArray("ISO-8859-2") << QByteArray("M\xE9rleg \xF5")
                             << QStringLiteral("Mérleg ő");
}

void TestTerminalText::readsAndWrites()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const TTerminalText terminal(charset);
    QCOMPARE(terminal.Read(bytes), std::optional<QString>(text));
    QCOMPARE(terminal.Write(text), bytes);
    // what the set has not is no text when typed, and a question mark when said
    if (charset == "UTF-8")
        QCOMPARE(terminal.Read("\xC3"), std::nullopt);
    else
        QCOMPARE(terminal.Write(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}

void TestTerminalText::codePageBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("unmappable");
    QTest::newRow("Hungarian") << QStringLiteral("árvíztűrő tükörfúrógép")
                               << QByteArray("\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p")
                               << QString();
    QTest::newRow("euro") << QStringLiteral("\u20AC") << QByteArray("\x80") << QString();
    QTest::newRow("CJK") << QStringLiteral("a\u4E2Db") << QByteArray() << QStringLiteral("\u4E2D");
    QTest::newRow("outside the plane")
        << QStringLiteral("x\U0001F600") << QByteArray() << QStringLiteral("\U0001F600");
}

void TestTerminalText::codePageBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, unmappable);
    QString found;
    const std::optional<QByteArray> read = CodePageBytes(text, found);
    QCOMPARE(read, unmappable.isEmpty() ? std::optional<QByteArray>(bytes) : std::nullopt);
    QCOMPARE(found, unmappable);
}

QTEST_APPLESS_MAIN(TestTerminalText)
#include "tst_TerminalText.moc"
