// The answer pane's operations, and how it holds back writes that come faster than it draws.

#include "app/AnswerPane.h"

#include <QTest>

class TestAnswerPane : public QObject {
    Q_OBJECT
private slots:
    void lineCount_data();
    void lineCount();
    void fastWritesAreDrawnTogether();
    void operationsTakeHeldWritesInFirst();
    void heldWritesGoWhereTheyWereWritten();
};

void TestAnswerPane::lineCount_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("one line") << QByteArray("abc") << 1;
    QTest::newRow("line break at the end") << QByteArray("abc\r\n") << 1;
    QTest::newRow("two lines") << QByteArray("abc\r\nd") << 2;
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << 2;
}

void TestAnswerPane::lineCount()
{
    QFETCH(QByteArray, text);
    TAnswerPane pane;
    pane.WriteAtCaret(text);
    QTEST(pane.LineCount(), "lines");
}

void TestAnswerPane::fastWritesAreDrawnTogether()
{
    TAnswerPane pane;
    pane.WriteAtCaret("a");
    pane.WriteAtCaret("b");
    pane.WriteAtCaret("c");
    // Only the first write of a burst is in the document at once.
    QCOMPARE(pane.toPlainText(), QString("a"));
    QCOMPARE(pane.LineCount(), 1);
    QTRY_COMPARE(pane.toPlainText(), QString("abc"));
    QCOMPARE(pane.textCursor().position(), 3);
    // After a pause a write is in at once again.
    QTest::qWait(100);
    pane.WriteAtCaret("d");
    QCOMPARE(pane.toPlainText(), QString("abcd"));
}

void TestAnswerPane::operationsTakeHeldWritesInFirst()
{
    TAnswerPane pane;
    pane.WriteAtCaret("a");
    pane.WriteAtCaret("b");
    pane.NewLineAtEnd();
    pane.WriteAtCaret("c");
    QCOMPARE(pane.PaneText(), QByteArray("ab\r\nc"));
    pane.WriteAtCaret("<msg>\r\n");
    QCOMPARE(pane.LineCount(), 2); // a held line break is counted
    pane.WriteAtCaret("x");
    pane.ClearPane();
    QTest::qWait(100);
    QCOMPARE(pane.PaneText(), QByteArray()); // what was held went with the clear
}

void TestAnswerPane::heldWritesGoWhereTheyWereWritten()
{
    TAnswerPane pane;
    pane.WriteAtCaret("first\r\nsecond");
    pane.WriteAtCaret("12");
    // The user puts the caret after "fir" while "12" is still held back.
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(3);
    pane.setTextCursor(cursor);
    pane.WriteAtCaret("34");
    QCOMPARE(pane.PaneText(), QByteArray("fir34st\r\nsecond12"));
    QCOMPARE(pane.textCursor().position(), 5);
}

QTEST_MAIN(TestAnswerPane)
#include "tst_answerpane.moc"
