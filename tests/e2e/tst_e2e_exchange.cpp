// The technician's everyday exchange with a scale, and leaving the program.

#include "desktop/DesktopSession.h"

#include <QTest>

class TExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void typicalExchange();
    void quitAsksFirst();
};

void TExchangeTest::typicalExchange()
{
    TDesktopSession session(QStringList{"--preset", "vorex"});
    QVERIFY2(session.Started(), "no console window");
    QCOMPARE(session.Caption(), QStringLiteral("Skalitor"));

    // the window's first activation shows the profile list in place of the pane
    session.Desktop().Focus(session.Window());
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ProfileButton, "exchange-list"), 5000);

    // leave the list, step the baud rate away from the scale's, then pick Vorex: the
    // profile has to bring the line back to 4800 baud
    session.Keys({"Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.Highlighted(Layout::ProfileButton, "exchange-idle"), 5000);
    session.Keys({"F3"});
    QVERIFY(session.Scale().WaitForLog("settings 9600,?,?,1 mismatch"));
    session.Keys({"t"});
    QTRY_VERIFY_WITH_TIMEOUT(session.Highlighted(Layout::ProfileButton, "exchange-list2"), 5000);
    session.Keys({"Return"});
    QTRY_COMPARE_WITH_TIMEOUT(session.Caption(), QStringLiteral("Skalitor - Vorex"), 5000);
    QVERIFY(session.Scale().WaitForLog("settings 4800,?,?,1 match"));
    const QImage picked = session.Shot("exchange-picked");
    QCOMPARE(Pixels::Dark(picked, Layout::Pane), 0);
    QVERIFY(Pixels::Dark(picked, Layout::TransmitField) > 20); // the query is in the field

    // Enter sends the query: seven bytes at the scale's settings, and the scale answers
    session.Keys({"Return"});
    QVERIFY(session.Scale().WaitForLog("rx 7: 58 41 2F 42 3F 0D 0A | line 4800,?,?,1 match"));
    QVERIFY(session.Scale().WaitForLog("reply 11: 41 2F 42 3D 30 30 31 32 33 53 46"));
    QCOMPARE(session.Scale().LogLines(" rx ").size(), 1);

    // the answer is shown in the pane and in the status bar's text panel
    QTRY_VERIFY_WITH_TIMEOUT(Pixels::Dark(session.Shot("exchange-answer"), Layout::Pane) > 30,
                             5000);
    const QImage answered = session.Shot("exchange-answer");
    QVERIFY(Pixels::Dark(answered, Layout::StatusText) > 30);
    QCOMPARE(session.Console()->state(), QProcess::Running);
}

void TExchangeTest::quitAsksFirst()
{
    TDesktopSession session(QStringList{"--preset", "vorex"});
    QVERIFY2(session.Started(), "no console window");
    session.Keys({"Return"});
    QTRY_COMPARE_WITH_TIMEOUT(session.Caption(), QStringLiteral("Skalitor - Vorex"), 5000);

    // "Nem" keeps the program
    session.Keys({"Escape"});
    QVERIFY(session.AnswerBox("Skalitor", {"alt+n"}));
    QVERIFY(session.Desktop().WaitForNoWindow("^Skalitor$"));
    QTest::qWait(300);
    QCOMPARE(session.Console()->state(), QProcess::Running);

    // "Igen" ends it, cleanly
    session.Keys({"Escape"});
    QVERIFY(session.AnswerBox("Skalitor", {"Return"}));
    QVERIFY(session.Console()->waitForFinished(10000));
    QCOMPARE(session.Console()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.Console()->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TExchangeTest)
#include "tst_e2e_exchange.moc"
