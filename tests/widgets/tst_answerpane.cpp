// The answer pane's operations, and how it holds back writes that come faster than it draws.

#include "window/AnswerPane.h"

#include <QTest>

class TestAnswerPane : public QObject {
    Q_OBJECT
private slots:
    void lineCount_data();
    void lineCount();
    void fastWritesAreDrawnTogether();
    void operationsTakeHeldWritesInFirst();
    void heldWritesGoWhereTheyWereWritten();
    void streamHoldsNewLinesAndTrims();
    void holdingChangesNoResult_data();
    void holdingChangesNoResult();
};

namespace {

// Applies one step of a script: "w<text>" writes at the caret, "n" starts a new line at the
// end, "k<lines>" keeps the last lines, "m<position>" is the user putting the caret there,
// "s<position>" is the user selecting from there to the end, "x" clears the pane.
void Apply(TAnswerPane &pane, const QByteArray &step)
{
    const QByteArray argument = step.mid(1);
    switch (step.at(0)) {
    case 'w':
        pane.WriteAtCaret(argument);
        break;
    case 'n':
        pane.NewLineAtEnd();
        break;
    case 'k':
        pane.KeepLastLines(argument.toInt());
        break;
    case 'm': {
        QTextCursor cursor = pane.textCursor();
        cursor.setPosition(argument.toInt());
        pane.setTextCursor(cursor);
        break;
    }
    case 's': {
        QTextCursor cursor = pane.textCursor();
        cursor.setPosition(argument.toInt());
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        pane.setTextCursor(cursor);
        break;
    }
    case 'x':
        pane.ClearPane();
        break;
    default:
        QFAIL(step.constData());
    }
}

} // namespace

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
    QTRY_VERIFY(!pane.Pacing());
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
    QTRY_VERIFY(!pane.Pacing());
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

void TestAnswerPane::streamHoldsNewLinesAndTrims()
{
    TAnswerPane pane;
    pane.WriteAtCaret("a"); // in at once; what follows within the period is held
    for (const char *packet : {"b", "c", "d"}) {
        pane.NewLineAtEnd();
        pane.WriteAtCaret(packet);
    }
    QCOMPARE(pane.toPlainText(), QString("a"));
    QCOMPARE(pane.LineCount(), 4);
    pane.KeepLastLines(3);
    QCOMPARE(pane.LineCount(), 3);
    // a trim that reaches into the held lines
    pane.NewLineAtEnd();
    pane.WriteAtCaret("e");
    pane.KeepLastLines(2);
    QCOMPARE(pane.LineCount(), 2);
    QCOMPARE(pane.toPlainText(), QString("a"));
    QTRY_COMPARE(pane.toPlainText(), QString("d\ne"));
    QVERIFY(pane.textCursor().atEnd());
}

// Every operation gives the same text, line count and caret whether the writes before it
// were held back or taken in at once.
void TestAnswerPane::holdingChangesNoResult_data()
{
    QTest::addColumn<QByteArrayList>("steps");
    QTest::newRow("packets") << QByteArrayList{"w1", "n", "w22", "w3", "n", "w4"};
    QTest::newRow("trim the held lines")
        << QByteArrayList{"wa", "n", "wb", "n", "wc", "k1", "n", "wd", "k2", "we"};
    QTest::newRow("trims add up") << QByteArrayList{"wa", "n",  "wb", "n", "wc", "k2",
                                                    "n",  "wd", "k2", "n", "k2"};
    QTest::newRow("empty lines") << QByteArrayList{"n", "n", "k1", "n", "wz", "k1"};
    QTest::newRow("messages with line breaks")
        << QByteArrayList{"wab", "w<msg>\r\n", "wc", "n", "w<x>\r\n", "k2", "wd"};
    QTest::newRow("caret moved by the user")
        << QByteArrayList{"wfirst", "n", "wsecond", "w12", "m2", "w34", "n", "w5", "k2", "w6"};
    QTest::newRow("caret moved, then a new line")
        << QByteArrayList{"wabc", "n", "wdef", "m1", "n", "wg", "m0", "wh", "k1"};
    QTest::newRow("messages into the middle")
        << QByteArrayList{"wabc", "n", "wdef", "m1", "w<m>\r\n", "w<n>\r\n", "k2"};
    QTest::newRow("selection up to the end")
        << QByteArrayList{"wabc", "n", "wdef", "s1", "n", "wg", "s2", "k1", "wh"};
    QTest::newRow("trim past a document of several lines")
        << QByteArrayList{"wa\r\nb\r\nc", "n", "wd", "n", "we", "n", "wf", "k2", "wg", "k1"};
    QTest::newRow("trim to nothing") << QByteArrayList{"wa", "n", "wb", "k0", "wc", "n", "k0"};
    QByteArrayList flood{"wx"};
    for (int i = 0; i < 300; ++i)
        flood << "k3"
              << "n"
              << "w" + QByteArray::number(i);
    QTest::newRow("flood of lines") << flood;
    QTest::newRow("clear") << QByteArrayList{"wa", "n", "wb", "x", "n", "wc", "k1"};
}

void TestAnswerPane::holdingChangesNoResult()
{
    QFETCH(QByteArrayList, steps);
    TAnswerPane held;
    TAnswerPane direct;
    for (const QByteArray &step : steps) {
        Apply(held, step);
        Apply(direct, step);
        direct.Flush();
        QCOMPARE(held.LineCount(), direct.LineCount());
    }
    QCOMPARE(held.PaneText(), direct.PaneText());
    QCOMPARE(held.textCursor().position(), direct.textCursor().position());
}

QTEST_MAIN(TestAnswerPane)
#include "tst_answerpane.moc"
