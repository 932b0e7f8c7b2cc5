// Modes and the keyboard: what each key does in each mode, repeated sending, answer mode,
// the port chooser and the packet-gap dialog.

#include "ModalDriver.h"
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "support/ConsoleFixture.h"
#include "window/AnswerPane.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Puts an idle console into a mode the way a technician does.
void EnterMode(TConsoleFixture &console, TMode mode)
{
    TKS_MAINFORM *form = console.Form();
    switch (mode) {
    case mdIdle:
        return;
    case mdProfileList:
        console.Key(Qt::Key_T);
        return;
    case mdRepeat:
        form->ToggleRepeat();
        return;
    case mdAnswer:
        console.ExpectValues({"Q", "R"});
        form->valaszbtnClick();
        console.Reactivate();
        return;
    case mdScan:
        // An empty fragment never finds; each combination waits 300 ms.
        console.ExpectValues({"", "100", "300"});
        form->scanbtnClick();
        console.Reactivate();
        return;
    }
}

struct TObserved {
    TMode mode;
    int paneLines;
    QByteArray baud;
    QByteArray port;
    bool listShown;

    static TObserved Of(const TKS_MAINFORM *form)
    {
        return {form->Mode(), form->MAnswer->LineCount(), form->BBaud->Caption(),
                form->BPort->Caption(), form->TipusListBox->isVisible()};
    }
};

} // namespace

Q_DECLARE_METATYPE(TMode)

class TestModes : public QObject {
    Q_OBJECT
private slots:
    void keyTable_data();
    void keyTable();
    void escInScanStopsAfterTheCombination();
    void repeatSendsAtTheInterval();
    void repeatIntervalZeroNeverSends();
    void repeatIntervalIsKept();
    void settingsClickActsInRepeat();
    void failingModeEndsAfterOneReport_data();
    void failingModeEndsAfterOneReport();
    void answerModeCancelledChangesNothing();
    void portChooser();
    void statusBarDialogDuringScan();
    void quitQuestion();
    void enterThatClosesADialogIsNoCommand();
    void highlightsFollowTheMode();
};

void TestModes::keyTable_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<TMode>("modeAfter");
    QTest::addColumn<bool>("paneCleared");
    QTest::addColumn<QByteArray>("baudAfter");
    QTest::addColumn<QByteArray>("portAfter");

    const QByteArray baud = "F3 B=4800";
    const QByteArray port = "F2 COM1";
    QTest::newRow("idle C clears") << mdIdle << int(Qt::Key_C) << mdIdle << true << baud << port;
    QTest::newRow("idle F3 steps baud")
        << mdIdle << int(Qt::Key_F3) << mdIdle << false << QByteArray("F3 B=9600") << port;
    QTest::newRow("idle F2 next port")
        << mdIdle << int(Qt::Key_F2) << mdIdle << false << baud << QByteArray("F2 COM2");
    QTest::newRow("idle T list") << mdIdle << int(Qt::Key_T) << mdProfileList << false << baud
                                 << port;
    QTest::newRow("idle other key") << mdIdle << int(Qt::Key_X) << mdIdle << false << baud << port;
    QTest::newRow("list C nothing")
        << mdProfileList << int(Qt::Key_C) << mdProfileList << false << baud << port;
    QTest::newRow("list F3 nothing")
        << mdProfileList << int(Qt::Key_F3) << mdProfileList << false << baud << port;
    QTest::newRow("list Esc closes")
        << mdProfileList << int(Qt::Key_Escape) << mdIdle << false << baud << port;
    QTest::newRow("repeat F2 stops only")
        << mdRepeat << int(Qt::Key_F2) << mdIdle << false << baud << port;
    QTest::newRow("repeat C stops only")
        << mdRepeat << int(Qt::Key_C) << mdIdle << false << baud << port;
    QTest::newRow("answer T stops only")
        << mdAnswer << int(Qt::Key_T) << mdIdle << false << baud << port;
    QTest::newRow("answer F3 stops only")
        << mdAnswer << int(Qt::Key_F3) << mdIdle << false << baud << port;
    QTest::newRow("scan C nothing")
        << mdScan << int(Qt::Key_C) << mdScan << false << QByteArray() << port;
    QTest::newRow("scan S nothing")
        << mdScan << int(Qt::Key_S) << mdScan << false << QByteArray() << port;
    QTest::newRow("scan T nothing")
        << mdScan << int(Qt::Key_T) << mdScan << false << QByteArray() << port;
    QTest::newRow("scan F2 nothing")
        << mdScan << int(Qt::Key_F2) << mdScan << false << QByteArray() << port;
    QTest::newRow("scan F4 nothing")
        << mdScan << int(Qt::Key_F4) << mdScan << false << QByteArray() << port;
}

void TestModes::keyTable()
{
    QFETCH(TMode, mode);
    QFETCH(int, key);
    TConsoleFixture console({"COM1", "COM2"});
    TKS_MAINFORM *form = console.CreateIdle();
    console.Receive("old", 1000);
    EnterMode(console, mode);
    QCOMPARE(form->Mode(), mode);
    const TObserved before = TObserved::Of(form);
    console.Key(Qt::Key(key));

    QTEST(form->Mode(), "modeAfter");
    const TObserved after = TObserved::Of(form);
    QFETCH(bool, paneCleared);
    if (paneCleared)
        QCOMPARE(console.PaneLines(), QByteArrayList({"", ""}));
    else
        QVERIFY(form->MAnswer->PaneText().contains("old"));
    QFETCH(QByteArray, baudAfter);
    // During a scan the combination decides the baud rate; the key must not step it.
    QCOMPARE(after.baud, baudAfter.isEmpty() ? before.baud : baudAfter);
    QTEST(after.port, "portAfter");
    if (mode == mdScan) {
        form->ToggleScan();
        QTRY_COMPARE_WITH_TIMEOUT(form->Mode(), mdIdle, 5000);
    }
}

void TestModes::escInScanStopsAfterTheCombination()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.ExpectValues({"", "100", "400"});
    form->scanbtnClick();
    console.Reactivate();
    QCOMPARE(form->Mode(), mdScan);
    QCOMPARE(form->scanbtn->Color(), clSkyBlue);
    // the first combination's query is out: Esc comes during its wait
    QTRY_VERIFY(!console.Device()->Written().isEmpty());
    console.Key(Qt::Key_Escape);
    QCOMPARE(form->Mode(), mdScan); // until the worker has finished the combination
    QTRY_COMPARE_WITH_TIMEOUT(form->Mode(), mdIdle, 3000);
    QCOMPARE(console.PaneLines(),
             QByteArrayList({"", Cp1250("<scan indítása>"), Cp1250("<scan megszakítva>"), ""}));
    QCOMPARE(form->scanbtn->Color(), clBtnFace);
    // Stopped during the first combination: its settings stay.
    QCOMPARE(form->PortSettingsText(), QByteArray("2400,O,7,1"));
}

void TestModes::repeatSendsAtTheInterval()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("ab#013");
    console.ExpectValues({"100"});
    form->ismbtnClick();
    console.Reactivate();
    QCOMPARE(form->Mode(), mdRepeat);
    QCOMPARE(form->ismbtn->Color(), clSkyBlue);
    // Nothing at once: the first send follows one interval after the start.
    QVERIFY(console.Device()->Written().isEmpty());
    QTRY_VERIFY(console.Device()->Written().size() >= 3 * 3);
    QVERIFY(console.Device()->Written().startsWith("ab\rab\rab\r"));
    console.Key(Qt::Key_Space);
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(form->ismbtn->Color(), clBtnFace);
    console.Device()->TakeWritten();
    QTest::qWait(300);
    QVERIFY(console.Device()->Written().isEmpty());
}

void TestModes::repeatIntervalZeroNeverSends()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("x");
    console.ExpectValues({"0"});
    form->ismbtnClick();
    QCOMPARE(form->Mode(), mdRepeat);
    QTest::qWait(200);
    QVERIFY(console.Device()->Written().isEmpty());
    form->ismbtnClick(); // the button ends the mode too
    QCOMPARE(form->Mode(), mdIdle);
}

void TestModes::repeatIntervalIsKept()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    QCOMPARE(form->RepeatInterval(), 1000);
    console.ExpectValues({"250"});
    form->ismbtnClick();
    form->ToggleRepeat();
    QCOMPARE(form->RepeatInterval(), 250);
    QByteArray offered;
    console.Boxes().Expect([&offered](QWidget *box) {
        offered = box->findChild<TCrossEdit *>()->Text();
        box->close();
    });
    form->ismbtnClick();
    QCOMPARE(offered, QByteArray("250"));
    QCOMPARE(form->Mode(), mdIdle); // closed without confirming
}

void TestModes::settingsClickActsInRepeat()
{
    TConsoleFixture console({"COM1", "COM2"});
    TKS_MAINFORM *form = console.CreateIdle();
    form->ToggleRepeat();
    QTest::mouseClick(form->BPort, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
    QCOMPARE(form->Mode(), mdRepeat);
    QTest::mouseClick(form->BBaud, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(form->BBaud->Caption(), QByteArray("F3 B=9600"));
    QCOMPARE(form->Mode(), mdRepeat);
}

// A tick or an answer that fails reports once and ends its mode: one box, closed with Enter,
// and the technician is back at an idle console whose keys act at once.
void TestModes::failingModeEndsAfterOneReport_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("report");
    const QString badField = QStringLiteral("Skalitor|'zz1' is not a valid integer value.");
    QTest::newRow("repeat, undecodable field") << mdRepeat << QByteArray("field") << badField;
    QTest::newRow("repeat, line hung up")
        << mdRepeat << QByteArray("hang-up")
        << QStringLiteral("Skalitor|A soros porttal (COM1) megszakadt a kapcsolat.");
    QTest::newRow("answer, undecodable reply")
        << mdAnswer << QByteArray("reply")
        << QStringLiteral("Skalitor|'zz' is not a valid integer value.");
    QTest::newRow("answer, undecodable query")
        << mdAnswer << QByteArray("query")
        << QStringLiteral("Skalitor|'q' is not a valid integer value.");
}

void TestModes::failingModeEndsAfterOneReport()
{
    QFETCH(TMode, mode);
    QFETCH(QByteArray, fault);
    QFETCH(QString, report);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    TSquareButton *button = mode == mdRepeat ? form->ismbtn : form->valaszbtn;
    form->TXedit->SetText(fault == "field" ? "A#zz1" : "Q");
    if (mode == mdRepeat) {
        console.ExpectValues({"100"});
        form->ismbtnClick();
    } else {
        console.ExpectValues({fault == "query" ? "#q" : "Q", fault == "reply" ? "#zz" : "R"});
        form->valaszbtnClick();
    }
    QCOMPARE(form->Mode(), mode);
    // closed with Enter after a moment, as a technician reads it: several ticks fail meanwhile
    console.Boxes().Expect([](QWidget *box) {
        QTimer::singleShot(300, box, [box] { QTest::keyClick(KeyTarget(box), Qt::Key_Return); });
    });
    // the scale keeps sending its question; the repeat timer keeps its pace
    QTimer stream;
    QObject::connect(&stream, &QTimer::timeout, [&] {
        console.Clock()->Advance(150);
        console.Device()->Inject("Q");
    });
    if (mode == mdAnswer)
        stream.start(50);
    if (fault == "hang-up")
        console.Device()->HangUp();
    QVERIFY(console.Boxes().WaitForCount(2));
    QTRY_COMPARE(form->Mode(), mdIdle);
    QCOMPARE(console.Boxes().Seen().value(1), report);
    QCOMPARE(button->Color(), clBtnFace);
    // nothing more for the next several ticks and packets
    QTest::qWait(500);
    QCOMPARE(console.Boxes().Count(), 2);
    QCOMPARE(form->Mode(), mdIdle);
    if (mode == mdAnswer) {
        // the chunk that failed is shown, answer mode says once that it ended, and the
        // packets that came after it are shown
        const QByteArray pane = form->MAnswer->PaneText();
        QCOMPARE(pane.count(Cp1250("<válaszmód leállítva>")), 1);
        QVERIFY(pane.contains("\r\nQ" + Cp1250("<válaszmód leállítva>\r\n")));
        QVERIFY(pane.endsWith("\r\nQ"));
    }
    stream.stop();
    console.Reactivate();
    console.Key(Qt::Key_C);
    QCOMPARE(form->MAnswer->LineCount(), 1);
}

void TestModes::answerModeCancelledChangesNothing()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().Expect([](QWidget *box) {
        box->findChildren<TCrossEdit *>()[0]->SetText("changed");
        QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
    });
    form->valaszbtnClick();
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(form->Query(), QByteArray("#001XA#002B?#004"));
    QVERIFY(!form->MAnswer->PaneText().contains("<"));
}

void TestModes::portChooser()
{
    TConsoleFixture console({"COM1", "COM3"});
    TKS_MAINFORM *form = console.CreateIdle();
    form->BPortClick();
    QCOMPARE(form->PortIndex(), 2);
    QString focused;
    console.Boxes().Expect([&focused](QWidget *box) {
        focused = box->focusWidget() ? box->focusWidget()->property("text").toString() : QString();
        TModalDriver::Click(box, "COM3");
    });
    QTest::mouseClick(form->BPort, Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(console.Boxes().WaitForCount(1));
    QCOMPARE(focused, QString("COM3"));
    QVERIFY(console.Device("COM3")->Claimed());
    QCOMPARE(console.Boxes().Seen().first(),
             "Skalitor|" + FromCp1250(Cp1250("Ezen a gépen elérhető portok:")));

    console.Boxes().ExpectClick("COM1");
    QTest::mouseClick(form->BPort, Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(console.Boxes().WaitForCount(2));
    QTRY_VERIFY(console.Device("COM1")->Claimed());
    QVERIFY(!console.Device("COM3")->Claimed());
    QCOMPARE(form->PortIndex(), 1);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM1"));
}

void TestModes::statusBarDialogDuringScan()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("Q");
    console.ExpectValues({"", "100", "50"});
    form->scanbtnClick();
    QCOMPARE(form->Mode(), mdScan);
    // The gap dialog stays open until two more steps have sent their requests (each listens
    // first): the scan goes on meanwhile.
    QByteArray sentWhileOpen;
    const QDeadlineTimer deadline(20000);
    console.Boxes().Expect([&](QWidget *box) {
        console.Device()->TakeWritten();
        auto *look = new QTimer(box);
        QObject::connect(look, &QTimer::timeout, box, [&, box, look] {
            if (console.Device()->Written().count('Q') < 2 && !deadline.hasExpired())
                return;
            look->stop();
            sentWhileOpen = console.Device()->Written();
            box->findChild<TCrossEdit *>()->SetText("250");
            TModalDriver::Click(box, "OK");
        });
        look->start(20);
    });
    form->StatusBarClick();
    QVERIFY(sentWhileOpen.count('Q') >= 2);
    QCOMPARE(form->PacketGap(), 250);
    QCOMPARE(form->Mode(), mdScan);
    form->ToggleScan();
    QTRY_COMPARE(form->Mode(), mdIdle);
}

void TestModes::quitQuestion()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().ExpectClick("Nem");
    console.Key(Qt::Key_Escape);
    QCOMPARE(console.Boxes().Seen(),
             QStringList({"Skalitor|" + FromCp1250(Cp1250("Kilépsz a programból?"))}));
    QVERIFY(!form->Terminated());
    console.Reactivate();
    console.Boxes().ExpectClick("Igen");
    console.Key(Qt::Key_Escape);
    QVERIFY(form->Terminated());
}

void TestModes::enterThatClosesADialogIsNoCommand()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("Q");
    // «Nem» is pressed with Enter in the box; its release reaches the window afterwards.
    console.Boxes().Expect([](QWidget *box) {
        QTest::keyPress(box->focusWidget(), Qt::Key_Tab);
        QTest::keyPress(box->focusWidget(), Qt::Key_Return);
    });
    console.Key(Qt::Key_Escape);
    console.Reactivate();
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!form->Terminated());
    QVERIFY(console.Device()->Written().isEmpty());
}

void TestModes::highlightsFollowTheMode()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    const struct {
        TMode mode;
        TSquareButton *button;
    } modes[] = {
        {mdProfileList, form->tipusbtn}, {mdRepeat, form->ismbtn}, {mdAnswer, form->valaszbtn}};
    for (const auto &entry : modes) {
        EnterMode(console, entry.mode);
        QCOMPARE(entry.button->Color(), clSkyBlue);
        console.Key(entry.mode == mdProfileList ? Qt::Key_Escape : Qt::Key_Space);
        QCOMPARE(form->Mode(), mdIdle);
        QCOMPARE(entry.button->Color(), clBtnFace);
    }
    QCOMPARE(form->CLSButton->Color(), clBtnFace);
}

QTEST_MAIN(TestModes)
#include "tst_modes.moc"
