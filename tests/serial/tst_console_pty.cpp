// The console through the real serial layer, against ks-scalesim on a pseudo-terminal (which
// carries the baud rate and the stop bits; parity and data bits are shown on the virtual line).

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "platform/QtComPort.h"
#include "support/ModalDriver.h"
#include "support/PtySimulator.h"
#include "window/AnswerPane.h"
#include "window/MainForm.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A console on the simulator's devices, with the real clock.
// Two consoles on one screen share one driver of the boxes, since both would see each box.
struct TPtyConsole {
    std::unique_ptr<TModalDriver> ownBoxes;
    TModalDriver &boxes;
    QTemporaryDir folder;
    std::unique_ptr<TKS_MAINFORM> form;

    explicit TPtyConsole(const QList<QByteArray> &devices, TModalDriver *sharedBoxes = nullptr)
        : ownBoxes(sharedBoxes ? nullptr : std::make_unique<TModalDriver>()),
          boxes(sharedBoxes ? *sharedBoxes : *ownBoxes),
          form(std::make_unique<TKS_MAINFORM>(std::make_unique<TQtComPort>(devices),
                                              std::make_unique<TSystemClock>(),
                                              QStringList{folder.filePath("ks.ini")}))
    {}

    void ShowAndPick(const char *profile)
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QListWidget *list = form->TipusListBox;
        list->setCurrentItem(list->findItems(QString::fromLatin1(profile), Qt::MatchExactly)[0]);
        Key(Qt::Key_Return);
        QCOMPARE(form->Mode(), mdIdle);
    }

    // Without a focused widget the key goes to the window, where it is no command: the check
    // after it fails instead of the test program.
    void Key(Qt::Key key)
    {
        const auto target = [this] {
            QWidget *focus = QApplication::focusWidget();
            return focus ? focus : static_cast<QWidget *>(form.get());
        };
        QTest::keyPress(target(), key);
        QTest::keyRelease(target(), key);
    }

    void Reactivate()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QApplication::setActiveWindow(form.get());
        QTRY_VERIFY(form->isActiveWindow());
    }

    void ExpectValues(const QByteArrayList &values)
    {
        boxes.Expect([values](QWidget *box) {
            const auto fields = box->findChildren<TCrossEdit *>();
            for (int i = 0; i < values.size(); ++i)
                fields[i]->SetText(values[i]);
            TModalDriver::Click(box, QStringLiteral("OK"));
        });
    }
};

} // namespace

class TestConsolePty : public QObject {
    Q_OBJECT
private slots:
    void typicalExchange();
    void profileSettingsReachTheLine();
    void repeatEvery200ms();
    void answerModeAnswersTheScale();
    void peerTalksWhileTheConsoleAnswers_data();
    void peerTalksWhileTheConsoleAnswers();
    void byteDuringAnErrorBoxFollowsItsClose();
    void secondConsoleOnTheSameDevice();
    void hangUpReportsOnceAndF2Reopens();
    void fastScanAgainstAnsweringScale();
};

void TestConsolePty::typicalExchange()
{
    TPtySimulator scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    TPtyConsole console({scale.Path()});
    console.ShowAndPick("Vorex");
    QCOMPARE(console.form->BBaud->Caption(), QByteArray("F3 B=4800"));
    QTest::qWait(150); // the answer comes well after start-up: a packet of its own
    console.form->TXedit->setFocus();
    console.Key(Qt::Key_Return);
    QVERIFY(scale.WaitForLog("rx 7: 58 41 2F 42 3F 0D 0A | line 4800,?,?,1 match"));
    QTRY_VERIFY(console.form->MAnswer->PaneText().contains("A/B=00123SF"));
    QCOMPARE(console.form->Packet(), QByteArray("A/B=00123SF"));
    QCOMPARE(console.form->MAnswer->LineCount(), 2);
}

void TestConsolePty::profileSettingsReachTheLine()
{
    TPtySimulator scale({"--preset", "kelda"});
    QVERIFY(scale.Started());
    TPtyConsole console({scale.Path()});
    console.ShowAndPick("Kelda");
    QCOMPARE(console.form->PortSettingsText(), QByteArray("2400,N,7,2"));
    console.form->TXedit->setFocus();
    console.Key(Qt::Key_Return);
    QVERIFY(scale.WaitForLog("rx 3: 58 42 0D | line 2400,?,?,2 match"));
    QTRY_VERIFY(console.form->MAnswer->PaneText().contains("000123456"));
}

void TestConsolePty::repeatEvery200ms()
{
    TPtySimulator scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    TPtyConsole console({scale.Path()});
    console.ShowAndPick("Vorex");
    console.ExpectValues({"200"});
    console.form->ismbtnClick();
    QCOMPARE(console.form->Mode(), mdRepeat);
    // the query goes out again and again, each time whole (the rate is a benchmark's matter)
    QTRY_VERIFY_WITH_TIMEOUT(scale.LogLines("rx 7: 58 41 2F 42 3F 0D 0A").size() >= 3, 5000);
    console.Reactivate();
    console.Key(Qt::Key_Space);
    QCOMPARE(console.form->Mode(), mdIdle);
    // a send made just before the key may still be on its way; after that, nothing more
    QTest::qWait(400);
    const int sent = scale.LogLines("rx 7:").size();
    QTest::qWait(600);
    QCOMPARE(scale.LogLines("rx 7:").size(), sent);
}

void TestConsolePty::answerModeAnswersTheScale()
{
    TPtySimulator scale({"--preset", "vorex", "--ask", "XA/B?#013#010", "--expect", "A/B=00123SF",
                         "--ask-every", "300"});
    QVERIFY(scale.Started());
    TPtyConsole console({scale.Path()});
    console.ShowAndPick("Vorex");
    console.ExpectValues({"XA/B?#013#010", "A/B=00123SF"});
    console.form->valaszbtnClick();
    QCOMPARE(console.form->Mode(), mdAnswer);
    QTRY_VERIFY_WITH_TIMEOUT(scale.LogLines("answer after").size() >= 3, 5000);
    const auto answers = scale.LogLines("answer after");
    QVERIFY(answers.size() >= 2);
    for (const QByteArray &line : answers)
        QVERIFY2(line.contains("41 2F 42 3D 30 30 31 32 33 53 46"), line.constData());
    // Once the console plays the scale, every question is answered.
    const QList<QByteArray> log = scale.Log();
    const auto first = std::find_if(log.begin(), log.end(), [](const QByteArray &line) {
        return line.contains("answer after");
    });
    QVERIFY(std::none_of(first, log.end(),
                         [](const QByteArray &line) { return line.contains("no answer"); }));
}

// The scale sends one more byte while the console is still writing its answer, then, after a
// pause, the next question. The byte is shown at once, on its own line where the pause says
// so, and never joins the next question: every question is answered.
void TestConsolePty::peerTalksWhileTheConsoleAnswers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<QByteArray>("tailLine");
    QTest::addColumn<bool>("everyQueryAnswered");
    const QStringList asks{"--ask", "XA/B?#013#010", "--ask-tail", "X", "--ask-every", "700"};
    // longer than the pseudo-terminal holds while the scale reads nothing: the write waits
    const QByteArray longReply = QByteArray(150000, 'A') + "END";
    QTest::newRow("long reply, the line stalls")
        << longReply
        << asks + QStringList{"--tail-after", "40", "--stall", "300", "--expect", "END"}
        << QByteArray("X") << true;
    // The byte may come in one chunk with the question, which then is no longer the query:
    // what counts here is that it is shown at once, on the question's line.
    QTest::newRow("short reply") << QByteArray("A/B=00123SF")
                                 << asks +
                                        QStringList{"--tail-after", "5", "--expect", "A/B=00123SF"}
                                 << QByteArray("XA/B?<cr><lf>X") << false;
}

void TestConsolePty::peerTalksWhileTheConsoleAnswers()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, scale);
    QFETCH(QByteArray, tailLine);
    QFETCH(bool, everyQueryAnswered);
    TPtySimulator simulator(scale);
    QVERIFY(simulator.Started());
    TPtyConsole console({simulator.Path()});
    console.ShowAndPick("Omri");
    console.ExpectValues({"XA/B?#013#010", reply});
    console.form->valaszbtnClick();
    QCOMPARE(console.form->Mode(), mdAnswer);
    QCOMPARE(console.form->Reply(), reply);
    const auto queries = [&] { return console.form->MAnswer->PaneText().count("XA/B?<cr><lf>"); };
    QTRY_VERIFY_WITH_TIMEOUT(queries() >= 6, 10000);
    QTRY_VERIFY(console.form->MAnswer->PaneText().endsWith("X"));
    console.Reactivate();
    console.Key(Qt::Key_Space);
    QCOMPARE(console.form->Mode(), mdIdle);

    const QByteArray pane = console.form->MAnswer->PaneText();
    QVERIFY2(!pane.contains("XXA/B?"), pane.right(300).constData());
    QVERIFY2(pane.count(tailLine + "\r\n") >= 5, pane.right(300).constData());
    if (!everyQueryAnswered)
        return;
    // from the first answer on, every question got one
    const QList<QByteArray> log = simulator.Log();
    const auto first = std::find_if(log.begin(), log.end(), [](const QByteArray &line) {
        return line.contains("answer after");
    });
    QVERIFY(first != log.end());
    QVERIFY(std::none_of(first, log.end(),
                         [](const QByteArray &line) { return line.contains("no answer"); }));
    QVERIFY(simulator.LogLines("answer after").size() >= 5);
}

// The receive path's error box runs its own event loop, in which Qt takes in the scale's next
// byte without telling anyone: it is shown as soon as the box closes, long before the scale
// sends anything else.
void TestConsolePty::byteDuringAnErrorBoxFollowsItsClose()
{
    TPtySimulator simulator({"--ask", "XA/B?#013#010", "--ask-every", "4000", "--ask-tail", "X",
                             "--tail-after", "300"});
    QVERIFY(simulator.Started());
    TPtyConsole console({simulator.Path()});
    console.ShowAndPick("Omri");
    console.ExpectValues({"XA/B?#013#010", "#zz"});
    console.form->valaszbtnClick();
    QCOMPARE(console.form->Mode(), mdAnswer);
    QByteArray atOpen, atClose;
    console.boxes.Expect([&](QWidget *box) {
        atOpen = console.form->MAnswer->PaneText();
        QTimer::singleShot(700, box, [&, box] {
            atClose = console.form->MAnswer->PaneText();
            box->close();
        });
    });
    QVERIFY(console.boxes.WaitForCount(2, 6000)); // the value box, then the error
    QTRY_VERIFY_WITH_TIMEOUT(!atClose.isNull() && !QApplication::activeModalWidget(), 2000);
    QCOMPARE(atClose, atOpen); // one handler at a time: the box's handler still runs
    QTRY_VERIFY_WITH_TIMEOUT(console.form->MAnswer->PaneText() == atClose + "\r\nX", 1500);
    QCOMPARE(console.form->Mode(), mdIdle);
}

void TestConsolePty::secondConsoleOnTheSameDevice()
{
    TPtySimulator one({"--preset", "vorex"});
    TPtySimulator two({"--preset", "kelda"});
    QVERIFY(one.Started() && two.Started());
    // The console tries its ports in sorted order: hold the one it tries first.
    QList<QByteArray> devices = {one.Path(), two.Path()};
    std::sort(devices.begin(), devices.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    TPtyConsole holder({devices[0]});
    QVERIFY(holder.form->Port()->Connected());
    holder.boxes.ExpectClose();
    TPtyConsole other(devices, &holder.boxes);
    const QStringList seen = holder.boxes.Seen();
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.first().contains(FromCp1250(Cp1250("más alkalmazás használja."))));
    QVERIFY(seen.first().contains(QString::fromLatin1(devices[0])));
    QVERIFY(other.form->Port()->Connected());
    QCOMPARE(other.form->Port()->Port(), devices[1]);
    QVERIFY(!other.form->Terminated());
}

void TestConsolePty::hangUpReportsOnceAndF2Reopens()
{
    // Known by links of their own: the console looks for the line that broke, and a
    // pseudo-terminal's number is soon another program's.
    QTemporaryDir links;
    const QByteArray linkA = links.filePath("a").toLocal8Bit();
    const QByteArray linkB = links.filePath("b").toLocal8Bit();
    TPtySimulator a({"--preset", "vorex", "--stream", "50", "--link", linkA});
    TPtySimulator b({"--preset", "vorex", "--stream", "50", "--link", linkB});
    QVERIFY(a.Started() && b.Started());
    TPtyConsole console({linkA, linkB});
    QVERIFY(console.form->Port()->Connected());
    QTRY_VERIFY(console.form->MAnswer->PaneText().contains("A/B=00123SF"));
    // The line that goes away is the one the console opened first.
    const bool aFirst = console.form->Port()->Port() == linkA;
    TPtySimulator &gone = aFirst ? a : b;
    const QByteArray spare = aFirst ? linkB : linkA;
    console.boxes.ExpectClose();
    gone.HangUp();
    QVERIFY(console.boxes.WaitForCount(1));
    QTest::qWait(500);
    QCOMPARE(console.boxes.Count(), 1);
    QVERIFY(!console.form->Port()->Connected());
    console.form->BPortClick();
    QVERIFY(console.form->Port()->Connected());
    QCOMPARE(console.form->Port()->Port(), spare);
}

// A write's wait takes in the answers that arrive meanwhile; the read notice that follows
// finds nothing, which must not count as a broken line.
void TestConsolePty::fastScanAgainstAnsweringScale()
{
    TPtySimulator scale({"--preset", "vorex", "--stream", "5"});
    QVERIFY(scale.Started());
    TPtyConsole console({scale.Path()});
    console.ShowAndPick("Vorex");
    // a fragment that never comes: every step writes the query into the stream
    console.ExpectValues({"never", "100", "0"});
    console.form->scanbtnClick();
    QVERIFY(QTest::qWaitFor([&] { return console.form->Mode() == mdIdle; }, 30000));
    QVERIFY(scale.LogLines(" rx ").size() >= 100);
    QVERIFY(console.form->Port()->Connected());
    QCOMPARE(console.boxes.Count(), 1); // the scan dialog; no line error
    QVERIFY(console.form->MAnswer->PaneText().contains(Cp1250("<scan sikertelenül befejeződött>")));
}

QTEST_MAIN(TestConsolePty)
#include "tst_console_pty.moc"
