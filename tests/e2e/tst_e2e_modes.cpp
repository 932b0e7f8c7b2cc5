// Repeated sending, answer mode and the port scan, driven by keys and clicks.

#include "desktop/DesktopSession.h"

#include <QTest>

namespace {
const QString Vorex = QStringLiteral("Skalitor - Vorex");
}

class TModesTest : public QObject {
    Q_OBJECT
private slots:
    void repeatAtIntervalStoppedByKey();
    void answerModeRepliesToQuery();
    void scanFindsScaleAndKeepsSettings();
    void closeBoxDuringScanEndsCleanly();
};

void TModesTest::repeatAtIntervalStoppedByKey()
{
    TDesktopSession session(QStringList{"--preset", "vorex"});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));

    session.Click(Layout::RepeatButton);
    QVERIFY(session.FillBox(QStringLiteral("ismétlés"), {"300"}));
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::RepeatButton, "repeat-on"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(session.Scale().LogLines("rx 7:").size() >= 6, 10000);

    // any key stops it (not Space: it would also click the focused send button)
    session.Keys({"x"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.Highlighted(Layout::RepeatButton, "repeat-off"), 5000);
    QTest::qWait(400); // a tick already under way may still land
    const QList<double> sent = session.LogTimes("rx 7: 58 41 2F 42 3F 0D 0A");
    QTest::qWait(1000);
    QCOMPARE(session.LogTimes("rx 7:").size(), sent.size());

    // every send is the query, at the interval entered (on average: a busy machine delays
    // single ticks)
    QCOMPARE(session.Scale().LogLines(" rx ").size(), sent.size());
    const double mean = (sent.last() - sent.first()) * 1000 / (sent.size() - 1);
    // about the interval (a timer may fire a little early); a busy machine only ever delays a
    // tick, and by how much is the benchmarks' business
    QVERIFY2(mean > 250 && mean < 600, qPrintable(QString("mean gap %1 ms").arg(mean)));
    for (int i = 1; i < sent.size(); ++i)
        QVERIFY((sent[i] - sent[i - 1]) * 1000 > 100);
    QCOMPARE(session.Console()->state(), QProcess::Running);
}

void TModesTest::answerModeRepliesToQuery()
{
    // the simulator plays the console's counterpart: it asks and times the answer
    TDesktopSession session(QStringList{"--settings", "4800,E,8,1", "--ask", "XA/B?#013#010",
                                        "--ask-every", "500", "--expect", "A/B=00123SF"});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));
    QVERIFY(session.Scale().WaitForLog("no answer"));
    QVERIFY(session.Scale().LogLines("answer after").isEmpty());

    // the box offers the profile's query and reply; Enter twice confirms them
    session.Click(Layout::AnswerButton);
    QVERIFY(session.FillBox(QStringLiteral("válasz"), {QString(), QString()}));
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::AnswerButton, "answer-on"), 5000);
    QVERIFY(session.Scale().WaitForLog("expected"));
    QTRY_VERIFY_WITH_TIMEOUT(session.Scale().LogLines("expected").size() >= 3, 5000);
    for (const QByteArray &line : session.Scale().LogLines("answer after")) {
        const double ms = line.split(' ').at(3).toDouble();
        QVERIFY2(ms < 400, line.constData()); // before the next question; speed is benchmarked
    }
    QVERIFY(session.Scale().WaitForLog("rx 11: 41 2F 42 3D 30 30 31 32 33 53 46 | line "
                                       "4800,?,?,1 match"));

    // any key ends answer mode: the questions go unanswered again
    session.Keys({"x"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.Highlighted(Layout::AnswerButton, "answer-off"), 5000);
    QTest::qWait(300);
    const int answered = session.Scale().LogLines("expected").size();
    QTest::qWait(1200);
    QCOMPARE(session.Scale().LogLines("expected").size(), answered);
}

void TModesTest::scanFindsScaleAndKeepsSettings()
{
    // a Vorex whose line settings were changed to 1200 baud and two stop bits
    TDesktopSession session(QStringList{"--preset", "vorex", "--settings", "1200,N,8,2"});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));

    // S opens the scan parameters with the profile's fragment; Enter thrice starts the scan
    session.Keys({"s"});
    QVERIFY(session.FillBox(QStringLiteral("scan paraméterek"), {QString(), QString(), QString()}));
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ScanButton, "scan-running"), 5000);

    // A receiver set to one stop bit reads frames with two, so the scale's answer shows up
    // first at (1200, Odd, 7, 1); "keress Tovább" goes on to (1200, Odd, 7, 2), the first
    // combination that the pseudo-terminal shows as the scale's own.
    QVERIFY(session.Desktop().WaitForWindow("^scan$", 60000) != 0);
    session.Shot("scan-found-1");
    QVERIFY(session.Scale().LogLines("settings ").last().endsWith("settings 1200,?,?,1 mismatch"));
    QVERIFY(session.AnswerBox("scan", {"alt+t"}));
    QVERIFY(session.Scale().WaitForLog("settings 1200,?,?,2 match", 5000));
    QVERIFY(session.Desktop().WaitForWindow("^scan$", 5000) != 0);
    session.Shot("scan-found-2");
    const QList<QByteArray> matching = session.Scale().LogLines("settings 1200,?,?,2");
    QCOMPARE(matching.size(), 1);
    QCOMPARE(session.Scale().LogLines("settings ").last(), matching.first());
    QCOMPARE(session.Scale().LogLines("| line 1200,?,?,2 match").size(), 1);

    QVERIFY(session.AnswerBox("scan", {"Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(!session.Highlighted(Layout::ScanButton, "scan-done"), 5000);
    const int settingsChanges = session.Scale().LogLines("settings ").size();

    // the console keeps the find: the next query goes out at 1200 baud, two stop bits
    session.Keys({"Return"});
    QVERIFY(session.Scale().WaitForLog("rx 7: 58 41 2F 42 3F 0D 0A | line 1200,?,?,2 match"));
    QCOMPARE(session.Scale().LogLines("settings ").size(), settingsChanges);
    QTest::qWait(300);
    session.Shot("scan-kept");
}

void TModesTest::closeBoxDuringScanEndsCleanly()
{
    // a device that never answers: the scan would run all 120 combinations
    TDesktopSession session(QStringList{"--settings", "4800,N,8,1"});
    QVERIFY2(session.Started(), "no console window");
    QVERIFY(session.PickFirstProfile(Vorex));
    session.Keys({"s"});
    QVERIFY(session.FillBox(QStringLiteral("scan paraméterek"), {QString(), QString(), "100"}));
    QTRY_VERIFY_WITH_TIMEOUT(session.Scale().LogLines("settings ").size() >= 3, 10000);

    QVERIFY(session.Desktop().CloseByTitleBar(session.Window()));
    QVERIFY2(session.Console()->waitForFinished(10000), "the console hangs after the close");
    QCOMPARE(session.Console()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.Console()->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TModesTest)
#include "tst_e2e_modes.moc"
