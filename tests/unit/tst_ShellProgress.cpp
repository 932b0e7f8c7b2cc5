// The progress bar of the shell's commands: never wider than the terminal, so that a terminal
// never wraps it onto a new line, and without the bar where it would tell nothing.

#include "shell/ShellProgress.h"

#include <QTest>

class TestShellProgress : public QObject {
    Q_OBJECT
private slots:
    void fitsTheTerminal_data();
    void fitsTheTerminal();
};

void TestShellProgress::fitsTheTerminal_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("done");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("40 columns, first")
        << 40 << 1 << QByteArray("[..................]   1/120 1200,O,7,1");
    QTest::newRow("40 columns, last")
        << 40 << 120 << QByteArray("[#################] 120/120 19200,N,8,2");
    QTest::newRow("half way") << 40 << 60 << QByteArray("[#########.........]  60/120 1200,O,7,1");
    QTest::newRow("too narrow for a bar") << 30 << 7 << QByteArray("  7/120 1200,O,7,1");
    QTest::newRow("narrower than the text") << 12 << 7 << QByteArray("  7/120 120");
    QTest::newRow("one column") << 1 << 7 << QByteArray(" ");
}

void TestShellProgress::fitsTheTerminal()
{
    QFETCH(int, columns);
    QFETCH(int, done);
    QFETCH(QByteArray, line);
    const QByteArray text = done == 120 ? "19200,N,8,2" : "1200,O,7,1";
    const QByteArray drawn = TShellProgress::BarLine(done, 120, text, columns);
    QCOMPARE(drawn, line);
    QVERIFY(drawn.size() <= std::max(1, columns - 1));
}

QTEST_APPLESS_MAIN(TestShellProgress)
#include "tst_ShellProgress.moc"
