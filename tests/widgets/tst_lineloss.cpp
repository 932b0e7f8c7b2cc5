// A line that comes and goes: the adapter pulled out in every mode, plugged back, another
// one plugged in after start, a port switch in repeat mode, a device that drops again right
// after its reopen, a busy port that the watch keeps reporting, a stop signal during the
// start-up walk; on the virtual line, whose port list changes under the test as a machine's
// does, and the drop right after a reopen on real pseudo-terminals behind a link as well.

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "platform/QtComPort.h"
#include "platform/StopSignals.h"
#include "session/LineKeeper.h"
#include "session/PortMessages.h"
#include "session/SessionRecord.h"
#include "support/ConsoleFixture.h"
#include "support/RecordMedium.h"
#include "text/RecordFormat.h"
#include "window/AnswerPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TMode)

namespace {

const QString Broken = QStringLiteral("Skalitor|A soros porttal (COM1) megszakadt a kapcsolat.");
const QString NoPort = QStringLiteral("Skalitor|Nincs elérhető szabad port.");

// "event data" of each record line after the start-up's open, chunks without their bytes.
QByteArrayList RecordEvents(const TRecordMedium &medium)
{
    QByteArrayList events;
    for (const QByteArray &text : medium.Written().split('\n')) {
        TRecordLine line;
        QByteArray reason;
        if (text.isEmpty() || !ParseRecordLine(text, line, reason))
            continue;
        const bool chunk = line.event == RecordEvent::Sent || line.event == RecordEvent::Received;
        events << (chunk ? line.event + ' ' + line.data : line.event + ' ' + line.data);
    }
    return events;
}

// Starts `mode` on an idle console; its boxes are answered.
void StartMode(TConsoleFixture &console, TMode mode)
{
    TKS_MAINFORM *form = console.Form();
    switch (mode) {
    case mdRepeat:
        console.ExpectValues({"1000"});
        form->ismbtnClick();
        break;
    case mdAnswer:
        console.ExpectValues({"Q", "R"});
        form->valaszbtnClick();
        break;
    case mdScan:
        console.ExpectValues({"zz", "100", "300"});
        form->scanbtnClick();
        break;
    case mdIdle:
    case mdProfileList:
        break;
    }
    QTRY_COMPARE(form->Mode(), mode);
}

// The port button of a console with no port open looks apart from the other settings buttons.
bool ShowsNoPort(const TKS_MAINFORM *form)
{
    return form->BPort->Color() != form->BBaud->Color() &&
           form->BPort->toolTip().contains(QStringLiteral("nincs nyitva"));
}

// The names on the buttons of the next port chooser, which it then closes without a choice.
void ExpectChooser(TConsoleFixture &console, QStringList &names)
{
    console.Boxes().Expect([&names](QWidget *box) {
        for (const QPushButton *button : box->findChildren<QPushButton *>())
            names << button->text().remove(QLatin1Char('&'));
        box->close();
    });
}

// A device behind a link as socat's pty,link=… keeps one: plugged in, a new pseudo-terminal and
// the link made anew to it (beside the old one, then moved over it, as udev does); pulled out,
// the link removed and the terminal's controlling side closed, which hangs up the open line.
class TLinkedTerminal {
public:
    explicit TLinkedTerminal(const QByteArray &link) : FLink(link) {}
    ~TLinkedTerminal() { Unplug(); }
    TLinkedTerminal(const TLinkedTerminal &) = delete;
    TLinkedTerminal &operator=(const TLinkedTerminal &) = delete;

    bool Plug()
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            return false;
        const QByteArray fresh = FLink + ".new";
        ::unlink(fresh.constData());
        return ::symlink(::ptsname(FMaster), fresh.constData()) == 0 &&
               std::rename(fresh.constData(), FLink.constData()) == 0;
    }
    void Unplug()
    {
        ::unlink(FLink.constData());
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

private:
    QByteArray FLink;
    int FMaster = -1;
};

} // namespace

class TestLineLoss : public QObject {
    Q_OBJECT
private slots:
    void breakShowsWhatCameThenOneMessage_data();
    void breakShowsWhatCameThenOneMessage();
    void portComesBackByItself_data();
    void portComesBackByItself();
    void noPortLeftKeepsTheConsole_data();
    void noPortLeftKeepsTheConsole();
    void busyPortIsWaitedForQuietly();
    void busyPortIsTriedEveryTwoSecondsWhateverTheWatchSays();
    void deviceThatDropsRightAfterItsReopenIsFollowed_data();
    void deviceThatDropsRightAfterItsReopenIsFollowed();
    void terminalThatDropsRightAfterItsReopenIsFollowed_data();
    void terminalThatDropsRightAfterItsReopenIsFollowed();
    void stopSignalEndsTheStartUpWalk_data();
    void stopSignalEndsTheStartUpWalk();
    void failedWalkWaitsForThePortAskedFor();
    void adapterPluggedInAfterStartIsOffered();
    void repeatGoesOnAcrossAPortSwitch();
    void stalledWriteIsGivenUpWithEsc();
    void modeEndsDuringAStalledWrite_data();
    void modeEndsDuringAStalledWrite();
    void otherClicksWaitForTheWrite();
    void keyThatEndsTheModeIsThatAlone_data();
    void keyThatEndsTheModeIsThatAlone();
    void nextTickAFullIntervalAfterASlowWrite();
    void slowWriteThatGoesThroughClosesItsBox();
};

// Every byte read before the break is in the pane and the record first; then one message in
// Hungarian, the mode ends, and the port button shows that no port is open.
void TestLineLoss::breakShowsWhatCameThenOneMessage_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<bool>("removed");
    QTest::newRow("idle, hung up") << mdIdle << false;
    QTest::newRow("idle, pulled out") << mdIdle << true;
    QTest::newRow("repeat") << mdRepeat << true;
    QTest::newRow("answer") << mdAnswer << true;
    QTest::newRow("scan") << mdScan << true;
}

void TestLineLoss::breakShowsWhatCameThenOneMessage()
{
    QFETCH(TMode, mode);
    QFETCH(bool, removed);
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    StartMode(console, mode);
    const int boxes = console.Boxes().Count();
    QByteArray pane;
    console.Boxes().Expect([&](QWidget *box) {
        pane = form->MAnswer->PaneText();
        TModalDriver::Click(box, QStringLiteral("OK"));
    });
    // the line said something, and more that the port took in without a notice of its own
    console.Clock()->Advance(500);
    console.Device()->Inject("before");
    console.Device()->InjectUnannounced("+held");
    if (removed) {
        console.Registry().Remove("COM1");
    } else {
        // a line that tells nothing of itself (a pseudo-terminal): not opened again by itself
        console.Device()->SetIdentity(TDeviceIdentity());
        console.Device()->HangUp();
    }
    QVERIFY(console.Boxes().WaitForCount(boxes + 1));
    QCOMPARE(console.Boxes().Seen().value(boxes), Broken);
    QVERIFY2(pane.contains("before+held"), pane.constData());
    QTRY_COMPARE(form->Mode(), mdIdle);
    QVERIFY(ShowsNoPort(form));
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM1"));
    QCOMPARE(form->ismbtn->Color(), clBtnFace);
    QCOMPARE(form->valaszbtn->Color(), clBtnFace);
    QCOMPARE(form->scanbtn->Color(), clBtnFace);
    if (mode == mdScan)
        QTRY_VERIFY(form->MAnswer->PaneText().contains(Cp1250("<scan megszakítva>")));
    QTest::qWait(400);
    QCOMPARE(console.Boxes().Count(), boxes + 1);
    QTRY_VERIFY(medium.Written().contains("\terror\t"));
    const QByteArrayList events = RecordEvents(medium);
    const int received = int(events.indexOf("rx before+held"));
    QVERIFY2(received >= 0, events.join('\n').constData());
    QVERIFY(events.indexOf(QByteArray("error COM1: the device is no longer available")) > received);

    // a send without a port says so, in the window's language
    console.Reactivate();
    form->TXedit->SetText("Q");
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Key(Qt::Key_Return, form->TXedit);
    QVERIFY(console.Boxes().WaitForCount(boxes + 2));
    QCOMPARE(console.Boxes().Seen().last(),
             QStringLiteral("Skalitor|A soros port (COM1) nincs nyitva."));
}

// The adapter back at its name: the port opens by itself at the settings in force, says so
// in the pane and on record, and the console is ready. Settings clicked while it was out
// are not on record until the port really opens.
void TestLineLoss::portComesBackByItself_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("re-seated") << false;
    QTest::newRow("pulled out, plugged back") << true;
}

void TestLineLoss::portComesBackByItself()
{
    QFETCH(bool, removed);
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    form->BBaudClick(); // 9600
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    if (removed)
        console.Registry().Remove("COM1");
    else
        console.Device()->HangUp();
    QVERIFY(console.Boxes().WaitForCount(1));
    if (removed) {
        form->BStopClick(); // while out: remembered, not recorded
        QTest::qWait(100);
        QVERIFY(!form->Port()->Connected());
        console.Registry().Add("COM1");
    }
    // plugged back: told at once; re-seated, nothing tells: looked at again after a while
    QTRY_VERIFY_WITH_TIMEOUT(form->Port()->Connected(), 2 * TLineKeeper::BusyRetryMs);
    const TLineSettings line{br9600, prNone, dbEight, removed ? sbTwoStopBits : sbOneStopBit};
    QCOMPARE(console.Device()->Line(), line);
    QVERIFY(console.PaneLines().last().isEmpty());
    QCOMPARE(console.PaneLines().value(console.PaneLines().size() - 2),
             Cp1250("<a soros port (COM1) újra nyitva>"));
    QVERIFY(!ShowsNoPort(form));
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(console.Boxes().Count(), 1);

    console.Reactivate();
    form->TXedit->SetText("Q");
    console.Key(Qt::Key_Return, form->TXedit);
    QCOMPARE(console.Device()->Written(), QByteArray("Q"));
    QTRY_VERIFY(medium.Written().contains("\ttx\tQ"));
    const QByteArrayList events = RecordEvents(medium);
    const QByteArray reopened = "open COM1 " + PortSettingsText(line);
    QCOMPARE(events.mid(events.indexOf("error COM1: the device is no longer available")),
             (QByteArrayList{"error COM1: the device is no longer available", reopened, "tx Q"}));
}

// F2 or the chooser that finds no port that opens says so once, and the console stays, idle,
// waiting for the port the button names.
void TestLineLoss::noPortLeftKeepsTheConsole_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<QStringList>("boxes");
    const QString missing = QStringLiteral("Skalitor|A soros port (COM1) nem található.");
    QTest::newRow("machine's ports, F2") << false << false << QStringList{NoPort};
    QTest::newRow("machine's ports, chooser") << false << true << QStringList{NoPort};
    QTest::newRow("ports given, F2") << true << false << QStringList{missing, NoPort};
}

void TestLineLoss::noPortLeftKeepsTheConsole()
{
    QFETCH(bool, given);
    QFETCH(bool, chooser);
    QFETCH(QStringList, boxes);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    if (given)
        static_cast<TVirtualComPort *>(form->Port())->SetGivenPorts({"COM1"});
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    console.Reactivate();
    for (int i = 0; i < boxes.size(); ++i)
        console.Boxes().ExpectClick(QStringLiteral("OK"));
    if (chooser)
        QTest::mouseClick(form->BPort, Qt::RightButton, {}, QPoint(5, 5));
    else
        console.Key(Qt::Key_F2);
    QVERIFY(console.Boxes().WaitForCount(1 + int(boxes.size())));
    QCOMPARE(console.Boxes().Seen().mid(1), boxes);
    QVERIFY(!form->Terminated());
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM1"));
    QVERIFY(ShowsNoPort(form));

    console.Registry().Add("COM1");
    QTRY_VERIFY_WITH_TIMEOUT(form->Port()->Connected(), 1000);
    QVERIFY(console.Device()->Claimed());
    QCOMPARE(console.Boxes().Count(), 1 + boxes.size());
}

// Back, but held by another program: waited for without a box per try.
void TestLineLoss::busyPortIsWaitedForQuietly()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    console.Registry().Add("COM1");
    TVirtualComPort other(console.Registry());
    other.Open();
    QTest::qWait(TLineKeeper::BusyRetryMs + 500);
    QVERIFY(!form->Port()->Connected());
    QCOMPARE(console.Boxes().Count(), 1);
    other.Close();
    QTRY_VERIFY_WITH_TIMEOUT(form->Port()->Connected(), 2 * TLineKeeper::BusyRetryMs);
    QCOMPARE(console.Boxes().Count(), 1);
}

// A port that another program holds is tried again every two seconds, however many changes the
// watch reports meanwhile (a busy folder of links): each try would touch the holder's line.
void TestLineLoss::busyPortIsTriedEveryTwoSecondsWhateverTheWatchSays()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    TVirtualDevice *back = console.Registry().Add("COM1");
    TVirtualComPort holder(console.Registry());
    holder.Open();
    const int holderAttempts = back->OpenAttempts();
    QTRY_VERIFY(back->OpenAttempts() > holderAttempts); // the console's first try
    QElapsedTimer clock;
    clock.start();
    int notices = 0;
    // fifty notices in well under two seconds since that try
    while (clock.elapsed() < TLineKeeper::BusyRetryMs - 400) {
        console.Registry().Touch();
        ++notices;
        QTest::qWait(20);
    }
    const int tries = back->OpenAttempts() - holderAttempts;
    QVERIFY2(tries >= 1 && tries <= 2,
             qPrintable(QString("%1 tries after %2 notices").arg(tries).arg(notices)));
    QVERIFY(notices >= 10);
    QVERIFY(!form->Port()->Connected());
    QCOMPARE(console.Boxes().Count(), 1);
    holder.Close();
    QTRY_VERIFY_WITH_TIMEOUT(form->Port()->Connected(), 2 * TLineKeeper::BusyRetryMs);
}

// A device that drops again right after the console reopened it (a flaky cable, a device server
// that hangs up at once) is followed back as often as it returns, however short it stayed: at
// 0 ms it is gone before the console could even read what it opened. Six returns, each but the
// last followed by the next drop, all while the first break's box is up.
void TestLineLoss::deviceThatDropsRightAfterItsReopenIsFollowed_data()
{
    QTest::addColumn<int>("dropAfterMs");
    for (const int ms : {0, 5, 10, 50})
        QTest::addRow("dropped %d ms after the reopen", ms) << ms;
}

void TestLineLoss::deviceThatDropsRightAfterItsReopenIsFollowed()
{
    QFETCH(int, dropAfterMs);
    constexpr int Returns = 6;
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    const auto count = [form](const QByteArray &line) {
        return int(form->MAnswer->PaneText().count(line));
    };
    const auto drop = [&] { console.Registry().Remove("COM1"); };
    QList<int> reopenedAt; // the return at which each reopen was seen; -1: never
    bool waitingAtEnd = true;
    console.Boxes().Expect([&](QWidget *box) {
        for (int back = 1; back <= Returns; ++back) {
            TVirtualDevice *device = console.Registry().Add("COM1");
            if (back < Returns)
                device->SetOpenReaction([&, form] {
                    if (dropAfterMs == 0)
                        drop();
                    else
                        QTimer::singleShot(dropAfterMs, form, drop);
                });
            const bool reopened =
                QTest::qWaitFor([&] { return count(ReopenedText("COM1")) == back; }, 5000);
            reopenedAt << (reopened ? back : -1);
            if (!reopened)
                break;
            if (back < Returns &&
                !QTest::qWaitFor([&] { return count(BreakNoteText("COM1")) == back + 1; }, 5000))
                break;
        }
        QTest::qWait(200);
        waitingAtEnd = form->Line()->Waiting();
        TModalDriver::Click(box, QStringLiteral("OK"));
    });
    drop();
    QTRY_VERIFY_WITH_TIMEOUT(!reopenedAt.isEmpty() && !TModalDriver::OpenBox(), 60000);
    QCOMPARE(reopenedAt, (QList<int>{1, 2, 3, 4, 5, 6}));
    QVERIFY(!waitingAtEnd);
    QVERIFY(form->Port()->Connected());
    QVERIFY(console.Device()->Claimed());
    QCOMPARE(count(BreakNoteText("COM1")), Returns);
    QTRY_COMPARE(medium.Written().count("\terror\t"), Returns);
    // the console ends on the line; at 0 ms the virtual device is let go inside the open
    // itself, before the open could be recorded, so only the opens that held are
    const QByteArray written = medium.Written();
    QVERIFY(written.lastIndexOf("\topen\t") > written.lastIndexOf("\terror\t"));
    QCOMPARE(written.count("\topen\t"), dropAfterMs == 0 ? 2 : Returns + 1);
    QCOMPARE(console.Boxes().Count(), 1);
}

// The same through the real serial layer: a pseudo-terminal behind a link made anew at each
// return, hung up 0, 5, 10 or 50 ms after the console reopened it.
void TestLineLoss::terminalThatDropsRightAfterItsReopenIsFollowed_data()
{
    deviceThatDropsRightAfterItsReopenIsFollowed_data();
}

void TestLineLoss::terminalThatDropsRightAfterItsReopenIsFollowed()
{
    QFETCH(int, dropAfterMs);
    constexpr int Returns = 6;
    QTemporaryDir folder;
    const QByteArray link = QFile::encodeName(folder.filePath(QStringLiteral("scale")));
    TLinkedTerminal scale(link);
    QVERIFY(scale.Plug());
    TConsoleSession session(std::make_unique<TQtComPort>(QList<QByteArray>{link}),
                            std::make_unique<TSystemClock>());
    TLineKeeper &keeper = session.Line();
    QCOMPARE(keeper.Start(), TLineKeeper::TStart::Opened);
    int reopens = 0;
    QObject::connect(&keeper, &TLineKeeper::PaneNote, &keeper, [&](const QByteArray &line) {
        if (line != ReopenedText(link) || ++reopens == Returns)
            return;
        if (dropAfterMs == 0)
            scale.Unplug();
        else
            QTimer::singleShot(dropAfterMs, &keeper, [&] { scale.Unplug(); });
    });
    scale.Unplug();
    for (int back = 1; back <= Returns; ++back) {
        QTRY_VERIFY_WITH_TIMEOUT(keeper.Waiting(), 5000);
        QVERIFY(!session.Port().Connected());
        QVERIFY(scale.Plug());
        QTRY_COMPARE_WITH_TIMEOUT(reopens, back, 5000);
    }
    QTest::qWait(200);
    QVERIFY(session.Port().Connected());
    QVERIFY(!keeper.Waiting());
}

// SIGINT or SIGTERM while a box of the start-up walk is up ends the box (the program ends every
// loop; here only the box's, so that the test's later boxes still run); the walk then opens and
// configures no further port, and says nothing more: the program ends.
void TestLineLoss::stopSignalEndsTheStartUpWalk_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("SIGTERM during the busy port's box") << true;
    QTest::newRow("no signal: the walk goes on") << false;
}

void TestLineLoss::stopSignalEndsTheStartUpWalk()
{
    QFETCH(bool, stopped);
    const TStopSignals stop({SIGINT, SIGTERM});
    if (!stop.Watches(SIGTERM))
        QSKIP("SIGTERM is ignored by the test's parent");
    int exitStatus = 0;
    QObject::connect(&stop, &TStopSignals::Stopped, &stop, [&exitStatus](int number) {
        exitStatus = TStopSignals::ExitStatus(number);
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    TVirtualPortRegistry registry;
    registry.Add("COM1");
    TVirtualDevice *next = registry.Add("COM2");
    TVirtualComPort holder(registry);
    holder.SetPort("COM1");
    holder.Open();
    TModalDriver boxes;
    boxes.Expect([stopped](QWidget *box) {
        if (stopped)
            ::raise(SIGTERM); // the box closes as its loop ends
        else
            TModalDriver::Click(box, QStringLiteral("OK"));
    });
    QTemporaryDir folder;
    TKS_MAINFORM form(std::make_unique<TVirtualComPort>(registry), std::make_unique<TManualClock>(),
                      QStringList{folder.filePath(QStringLiteral("ks.ini"))}, {},
                      [&stop] { return stop.Caught() != 0; });
    QCOMPARE(exitStatus, stopped ? TStopSignals::ExitStatus(SIGTERM) : 0);
    QCOMPARE(boxes.Seen(), QStringList{QStringLiteral(
                               "Skalitor|A soros portot (COM1) más alkalmazás használja.")});
    QCOMPARE(form.Terminated(), stopped);
    QCOMPARE(next->Claimed(), !stopped);
    QCOMPARE(next->OpenAttempts(), stopped ? 0 : 1);
    QCOMPARE(next->SettingsApplied(), stopped ? 0 : 1);
    QCOMPARE(form.Port()->Connected(), !stopped);
    QVERIFY(!form.Line()->Waiting());
}

// F2 from a port that is gone walks over two busy ports and opens none: the button names the
// port F2 asked for, not the last one tried, and that port opens once it is free.
void TestLineLoss::failedWalkWaitsForThePortAskedFor()
{
    TConsoleFixture console({"COM1", "COM2", "COM3"});
    TKS_MAINFORM *form = console.CreateIdle();
    static_cast<TVirtualComPort *>(form->Port())->SetGivenPorts({"COM1", "COM2", "COM3"});
    TVirtualComPort holder2(console.Registry());
    holder2.SetPort("COM2");
    holder2.Open();
    TVirtualComPort holder3(console.Registry());
    holder3.SetPort("COM3");
    holder3.Open();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    console.Reactivate();
    for (int i = 0; i < 4; ++i)
        console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Key(Qt::Key_F2);
    QVERIFY(console.Boxes().WaitForCount(5));
    QCOMPARE(console.Boxes().Seen().last(), NoPort);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
    QVERIFY(ShowsNoPort(form));
    holder2.Close();
    QTRY_VERIFY_WITH_TIMEOUT(console.Device("COM2")->Claimed(), 2 * TLineKeeper::BusyRetryMs);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
    QCOMPARE(console.Boxes().Count(), 5);
}

// The port list is the machine's as it is when F2 or the chooser is used.
void TestLineLoss::adapterPluggedInAfterStartIsOffered()
{
    TConsoleFixture console({"COM1"});
    TKS_MAINFORM *form = console.CreateIdle();
    console.Registry().Add("COM2");
    console.Key(Qt::Key_F2);
    QVERIFY(console.Device("COM2")->Claimed());
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
    QCOMPARE(form->PortList(), QByteArray("COM1|COM2"));

    QStringList offered;
    ExpectChooser(console, offered);
    QTest::mouseClick(form->BPort, Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(console.Boxes().WaitForCount(1));
    QCOMPARE(offered, (QStringList{"COM1", "COM2"}));
    QVERIFY(console.Device("COM2")->Claimed());

    // one that is gone is not offered; a third one plugged in is
    console.Registry().Remove("COM1");
    console.Registry().Add("COM3");
    offered.clear();
    ExpectChooser(console, offered);
    QTest::mouseClick(form->BPort, Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(console.Boxes().WaitForCount(2));
    QCOMPARE(offered, (QStringList{"COM2", "COM3"}));
    QVERIFY(console.Device("COM2")->Claimed());
}

// A click on the port button in repeat mode passes over a busy port: one box, and the
// repetition goes on on the port that opened; no tick fails or piles up meanwhile.
void TestLineLoss::repeatGoesOnAcrossAPortSwitch()
{
    TConsoleFixture console({"COM1", "COM2", "COM3"});
    TKS_MAINFORM *form = console.CreateIdle();
    TVirtualComPort other(console.Registry());
    other.SetPort("COM2");
    other.Open();
    form->TXedit->SetText("R");
    console.ExpectValues({"100"});
    form->ismbtnClick();
    QTRY_VERIFY(console.Device("COM1")->Written().count('R') >= 2);
    QByteArray sentDuringBox;
    console.Boxes().Expect([&](QWidget *box) {
        QTimer::singleShot(500, box, [&, box] {
            sentDuringBox = console.Device("COM1")->Written() + console.Device("COM3")->Written();
            TModalDriver::Click(box, QStringLiteral("OK"));
        });
    });
    const int beforeSwitch = int(console.Device("COM1")->Written().size());
    QTest::mouseClick(form->BPort, Qt::LeftButton, {}, QPoint(5, 5));
    // the interval's box, then the busy port's
    QCOMPARE(
        console.Boxes().Seen().mid(1),
        QStringList{QStringLiteral("Skalitor|A soros portot (COM2) más alkalmazás használja.")});
    QCOMPARE(sentDuringBox.size(), beforeSwitch);
    QVERIFY(console.Device("COM3")->Claimed());
    QCOMPARE(form->Mode(), mdRepeat);
    QCOMPARE(console.Device("COM3")->Written(), QByteArray());
    QTest::qWait(550);
    const int sent = int(console.Device("COM3")->Written().count('R'));
    QVERIFY2(sent >= 3 && sent <= 6, QByteArray::number(sent));
    QCOMPARE(console.Boxes().Count(), 2);
    QCOMPARE(form->Mode(), mdRepeat);
}

// A write of the repetition that the line does not take: after a quiet second a box shows how
// far it got; Esc gives the write up at once and ends the repetition: the rest is dropped,
// the record holds what went out, and no tick follows.
void TestLineLoss::stalledWriteIsGivenUpWithEsc()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    console.Device()->SetWriteLimit(3);
    form->TXedit->SetText(QByteArray(100000, 'A'));
    console.ExpectValues({"100"});
    form->ismbtnClick();
    QElapsedTimer clock;
    qint64 givenUpAt = 0;
    QString shown;
    console.Boxes().Expect([&](QWidget *box) {
        shown = TModalDriver::Describe(box);
        QTimer::singleShot(300, box, [&, box] {
            givenUpAt = clock.elapsed();
            QTest::keyClick(box, Qt::Key_Escape);
        });
    });
    clock.start();
    QVERIFY(console.Boxes().WaitForCount(2, 10000));
    QTRY_VERIFY(!TModalDriver::OpenBox());
    QVERIFY2(clock.elapsed() - givenUpAt < 500, QByteArray::number(clock.elapsed() - givenUpAt));
    QVERIFY(shown.contains(QStringLiteral("3 / 100000")));
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(form->ismbtn->Color(), clBtnFace);
    console.Device()->SetWriteLimit(-1);
    QTest::qWait(300);
    QCOMPARE(console.Device()->Written(), QByteArray("AAA"));
    QTRY_VERIFY2(medium.Written().contains("\ttx\tAAA\n"), medium.Written().constData());
}

// Repeat and answer mode on a line that takes nothing: whatever ends the mode at other
// moments ends it during the write's box too, within a second, and the write is given up.
void TestLineLoss::modeEndsDuringAStalledWrite_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<QString>("how");
    for (const TMode mode : {mdRepeat, mdAnswer}) {
        const char *name = mode == mdRepeat ? "repeat" : "answer";
        for (const char *how : {"Esc in the box", "a key in the box", "a key in the window",
                                "a click on the mode's button"})
            QTest::addRow("%s, %s", name, how) << mode << QString::fromLatin1(how);
    }
}

void TestLineLoss::modeEndsDuringAStalledWrite()
{
    QFETCH(TMode, mode);
    QFETCH(QString, how);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Device()->SetWriteLimit(0);
    const QByteArray longText(60000, 'A');
    TSquareButton *button = mode == mdRepeat ? form->ismbtn : form->valaszbtn;
    if (mode == mdRepeat) {
        form->TXedit->SetText(longText);
        console.ExpectValues({"100"});
        form->ismbtnClick();
    } else {
        console.ExpectValues({"Q", longText});
        form->valaszbtnClick();
    }
    QTRY_COMPARE(form->Mode(), mode);
    QElapsedTimer clock;
    qint64 actedAt = -1;
    console.Boxes().Expect([&](QWidget *box) {
        QTimer::singleShot(200, form, [&, box] {
            actedAt = clock.elapsed();
            if (how == QLatin1String("Esc in the box"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how == QLatin1String("a key in the box"))
                QTest::keyClick(box, Qt::Key_X);
            else if (how == QLatin1String("a key in the window")) {
                // the technician clicks the window first, as it is not the box's
                console.Reactivate();
                console.Key(Qt::Key_Space);
            } else
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        });
    });
    clock.start();
    if (mode == mdAnswer)
        console.Device()->Inject("Q");
    QVERIFY(console.Boxes().WaitForCount(2, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(form->Mode() == mdIdle && !TModalDriver::OpenBox(), 3000);
    QVERIFY2(clock.elapsed() - actedAt < 1500, QByteArray::number(clock.elapsed() - actedAt));
    QCOMPARE(button->Color(), clBtnFace);
    // nothing more goes out, and no box follows
    console.Device()->SetWriteLimit(-1);
    const int boxes = console.Boxes().Count();
    QTest::qWait(500);
    QCOMPARE(console.Device()->Written(), QByteArray());
    QCOMPARE(console.Boxes().Count(), boxes);
}

// While the write of a mode stands, the window's other clicks are held back: nothing
// switches the port or the settings under the write.
void TestLineLoss::otherClicksWaitForTheWrite()
{
    TConsoleFixture console({"COM1", "COM2"});
    TKS_MAINFORM *form = console.CreateIdle();
    console.Device()->SetWriteLimit(0);
    form->TXedit->SetText(QByteArray(60000, 'A'));
    console.ExpectValues({"100"});
    form->ismbtnClick();
    bool clicked = false;
    console.Boxes().Expect([&](QWidget *box) {
        QTimer::singleShot(100, form, [&] {
            QTest::mouseClick(form->BPort, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(form->BBaud, Qt::LeftButton, {}, QPoint(5, 5));
            clicked = true;
        });
        QTimer::singleShot(400, box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
    });
    QTRY_VERIFY_WITH_TIMEOUT(clicked && form->Mode() == mdIdle, 10000);
    QCOMPARE(form->Port()->Port(), QByteArray("COM1"));
    QVERIFY(form->Port()->Connected());
    QCOMPARE(form->Port()->BaudRate(), br4800);
}

// The key that ends repeat or answer mode does nothing else: the space bar on a focused
// «Küldés» does not send once the mode is over, a letter is not typed into the field.
void TestLineLoss::keyThatEndsTheModeIsThatAlone_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onButton");
    QTest::newRow("repeat, space on Küldés") << mdRepeat << int(Qt::Key_Space) << true;
    QTest::newRow("answer, space on Küldés") << mdAnswer << int(Qt::Key_Space) << true;
    QTest::newRow("repeat, a letter in the field") << mdRepeat << int(Qt::Key_X) << false;
}

void TestLineLoss::keyThatEndsTheModeIsThatAlone()
{
    QFETCH(TMode, mode);
    QFETCH(int, key);
    QFETCH(bool, onButton);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("Q");
    if (mode == mdRepeat) {
        console.ExpectValues({"100000"});
        form->ismbtnClick();
    } else {
        console.ExpectValues({"Z", "R"});
        form->valaszbtnClick();
    }
    QTRY_COMPARE(form->Mode(), mode);
    console.Reactivate();
    QWidget *target = onButton ? static_cast<QWidget *>(form->TxBtn) : form->TXedit;
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    console.Device()->TakeWritten();
    console.Key(Qt::Key(key), target);
    QCOMPARE(form->Mode(), mdIdle);
    QTest::qWait(100);
    QCOMPARE(console.Device()->Written(), QByteArray());
    QCOMPARE(form->TXedit->Text(), QByteArray("Q"));
}

// The repetition's timer waits for its write: once a slow write is over, the next tick comes
// a full interval later, not at once.
void TestLineLoss::nextTickAFullIntervalAfterASlowWrite()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Device()->SetWriteLimit(3);
    form->TXedit->SetText(QByteArray(50, 'A'));
    console.ExpectValues({"700"});
    form->ismbtnClick();
    QElapsedTimer sinceTaken;
    qsizetype writtenMeanwhile = -1;
    console.Boxes().Expect([&](QWidget *box) {
        // the write has stood longer than the interval: no tick started another meanwhile
        QTimer::singleShot(800, box, [&] {
            writtenMeanwhile = console.Device()->Written().size();
            console.Device()->SetWriteLimit(-1);
            sinceTaken.start();
        });
    });
    QVERIFY(console.Boxes().WaitForCount(2, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(console.Device()->Written().size(), 50, 5000);
    QCOMPARE(writtenMeanwhile, 3);
    QTRY_COMPARE_WITH_TIMEOUT(console.Device()->Written().size(), 100, 5000);
    QVERIFY2(sinceTaken.elapsed() >= 600, QByteArray::number(sinceTaken.elapsed()));
    console.Reactivate();
    console.Key(Qt::Key_Space);
    QCOMPARE(form->Mode(), mdIdle);
}

// The line takes the rest while the box is up: the box goes by itself, long before the
// write's time-out, and the write counts as whole.
void TestLineLoss::slowWriteThatGoesThroughClosesItsBox()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    console.Device()->SetWriteLimit(3);
    const QByteArray query(200, 'A'); // a time-out of 21 s
    form->TXedit->SetText(query);
    QString shown;
    console.Boxes().Expect([&](QWidget *box) {
        shown = TModalDriver::Describe(box);
        QTimer::singleShot(200, box, [&] { console.Device()->SetWriteLimit(-1); });
    });
    QElapsedTimer clock;
    clock.start();
    form->TxBtnClick();
    QVERIFY2(clock.elapsed() < 10000, QByteArray::number(clock.elapsed()));
    QVERIFY(shown.contains(QStringLiteral("3 / 200")));
    QCOMPARE(console.Boxes().Count(), 1);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(console.Device()->Written(), query);
    QCOMPARE(form->TxLed->ColorOn(), clLime); // no part of it was discarded
    QTRY_VERIFY(medium.Written().contains("\ttx\t" + query + "\n"));
}

QTEST_MAIN(TestLineLoss)
#include "tst_lineloss.moc"
