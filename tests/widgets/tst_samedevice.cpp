// The port that comes back is the same device, and only it: an adapter under a new name, one
// without a serial number on its USB port, a device that tells nothing of itself, a stranger
// under the old name, a twin that carries the same serial number, a node that udev has not given
// its group yet; one break box however many breaks; a scan that passes over a busy port. On the
// virtual line, whose devices carry the identity the system would tell.

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "session/LineKeeper.h"
#include "session/PortMessages.h"
#include "support/ConsoleFixture.h"
#include "support/RecordMedium.h"
#include "window/AnswerPane.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(TDeviceIdentity)

namespace {

TDeviceIdentity Usb(const QByteArray &serial, const QByteArray &usbPort = "1-1.2")
{
    TDeviceIdentity identity;
    identity.kind =
        serial.isEmpty() ? TDeviceIdentity::TKind::UsbPort : TDeviceIdentity::TKind::UsbSerial;
    identity.vendor = "1a86";
    identity.product = "7523";
    identity.serial = serial;
    identity.interface = "00";
    identity.usbPort = usbPort;
    return identity;
}

// Long enough for a queued notice of the device watch and the open that follows it.
constexpr int NoticeMs = 300;

int PaneCount(TKS_MAINFORM *form, const QByteArray &line)
{
    return int(form->MAnswer->PaneText().count(line));
}

} // namespace

class TestSameDevice : public QObject {
    Q_OBJECT
private slots:
    void onlyTheSameDeviceIsOpened_data();
    void onlyTheSameDeviceIsOpened();
    void strangerIsNamedOnce();
    void twinIsLeftAloneAndNamedOnce_data();
    void twinIsLeftAloneAndNamedOnce();
    void refusalWhileUdevSettlesIsQuiet();
    void refusalAfterSettlingIsToldOnce();
    void manyBreaksOneBox();
    void scanGoesOnAcrossABusyPort();
};

// The device went away as `before` and something comes back as `after` under `name`.
void TestSameDevice::onlyTheSameDeviceIsOpened_data()
{
    QTest::addColumn<TDeviceIdentity>("before");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<TDeviceIdentity>("after");
    QTest::addColumn<bool>("opened");
    QTest::newRow("serial number, under a new name")
        << Usb("A50285BI") << QByteArray("COM7") << Usb("A50285BI", "1-1.4") << true;
    QTest::newRow("serial number, under the old name")
        << Usb("A50285BI") << QByteArray("COM1") << Usb("A50285BI") << true;
    QTest::newRow("no serial number, on its USB port")
        << Usb("") << QByteArray("COM7") << Usb("") << true;
    QTest::newRow("no serial number, on another USB port")
        << Usb("") << QByteArray("COM7") << Usb("", "1-1.3") << false;
    QTest::newRow("another serial number")
        << Usb("A50285BI") << QByteArray("COM7") << Usb("FT9XQ2") << false;
    QTest::newRow("no identity (a pseudo-terminal by its number)")
        << TDeviceIdentity() << QByteArray("COM1") << TDeviceIdentity() << false;
}

void TestSameDevice::onlyTheSameDeviceIsOpened()
{
    QFETCH(TDeviceIdentity, before);
    QFETCH(QByteArray, name);
    QFETCH(TDeviceIdentity, after);
    QFETCH(bool, opened);
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    console.Device()->SetIdentity(before);
    TKS_MAINFORM *form = console.CreateIdle();
    form->BBaudClick(); // 9600
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    TVirtualDevice *back = console.Registry().Add(name);
    back->SetIdentity(after);
    QTest::qWait(NoticeMs);
    QCOMPARE(back->Claimed(), opened);
    QCOMPARE(form->Port()->Connected(), opened);
    if (!opened) {
        // left alone: its line settings untouched, the button still red
        QCOMPARE(back->SettingsApplied(), 0);
        QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM1"));
        QCOMPARE(console.Boxes().Count(), 1);
        return;
    }
    QCOMPARE(back->Line().baudRate, br9600);
    QCOMPARE(form->BPort->Caption(), "F2 " + name);
    QVERIFY(form->MAnswer->PaneText().contains(ReopenedText(name)));
    QTRY_VERIFY2(medium.Written().contains("\topen\t" + name + " 9600,N,8,1"),
                 medium.Written().constData());
    QCOMPARE(console.Boxes().Count(), 1);
}

// Another device under the old name: not opened, its settings untouched, and the pane says so
// once however often the machine's devices change.
void TestSameDevice::strangerIsNamedOnce()
{
    TConsoleFixture console;
    console.Device()->SetIdentity(Usb("A50285BI"));
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    TVirtualDevice *stranger = console.Registry().Add("COM1");
    stranger->SetIdentity(Usb("FT9XQ2"));
    QTest::qWait(NoticeMs);
    console.Registry().Touch();
    console.Registry().Add("COM5");
    QTest::qWait(NoticeMs);
    QVERIFY(!stranger->Claimed());
    QCOMPARE(stranger->SettingsApplied(), 0);
    QCOMPARE(PaneCount(form, StrangerText("COM1")), 1);
    // the adapter itself, back under another name, is still found
    console.Registry().Add("COM9")->SetIdentity(Usb("A50285BI"));
    QTRY_VERIFY_WITH_TIMEOUT(console.Device("COM9")->Claimed(), 1000);
    QCOMPARE(console.Boxes().Count(), 1);
}

// Two adapters with one serial number (CP2102 modules ship as "0001"): the console's goes, the
// twin stays. The twin is not opened, its line untouched, and the pane says why once however
// often the machine's devices change; the console's own adapter, back on its USB place under
// another name, is opened.
void TestSameDevice::twinIsLeftAloneAndNamedOnce_data()
{
    QTest::addColumn<bool>("twinAtOpen");
    QTest::addColumn<QByteArray>("place");
    QTest::newRow("twin there at the open") << true << QByteArray("1-1.2");
    QTest::newRow("twin plugged in while the port was open") << false << QByteArray("1-1.2");
    QTest::newRow("twin there at the open, places unknown") << true << QByteArray();
}

void TestSameDevice::twinIsLeftAloneAndNamedOnce()
{
    QFETCH(bool, twinAtOpen);
    QFETCH(QByteArray, place);
    const TDeviceIdentity mine = Usb("0001", place);
    const TDeviceIdentity other = Usb("0001", place.isEmpty() ? QByteArray() : "1-1.3");
    TConsoleFixture console(twinAtOpen ? QList<QByteArray>{"COM1", "COM2"}
                                       : QList<QByteArray>{"COM1"});
    console.Device()->SetIdentity(mine);
    if (twinAtOpen)
        console.Device("COM2")->SetIdentity(other);
    TKS_MAINFORM *form = console.CreateIdle();
    QVERIFY(console.Device()->Claimed());
    TVirtualDevice *twin = twinAtOpen ? console.Device("COM2") : console.Registry().Add("COM2");
    twin->SetIdentity(other);
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    const QByteArray note = TwinText("COM1", mine);
    QTRY_COMPARE(PaneCount(form, note), 1);
    console.Registry().Touch();
    console.Registry().Add("COM5");
    QTest::qWait(NoticeMs);
    QVERIFY(!twin->Claimed());
    QCOMPARE(twin->OpenAttempts(), 0);
    QCOMPARE(twin->SettingsApplied(), 0);
    QCOMPARE(PaneCount(form, note), 1);
    QVERIFY(!form->Port()->Connected());
    QCOMPARE(console.Boxes().Count(), 1);
    if (place.isEmpty())
        return;
    // its own, back on its place under another name
    console.Registry().Add("COM9")->SetIdentity(mine);
    QTRY_VERIFY_WITH_TIMEOUT(console.Device("COM9")->Claimed(), 1000);
    QVERIFY(!twin->Claimed());
    QCOMPARE(console.Boxes().Count(), 1);
}

// A node is root's alone until udev applies its rules: a refusal within the settling time is
// tried again without a box, and the port opens once the group is given.
void TestSameDevice::refusalWhileUdevSettlesIsQuiet()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    TVirtualDevice *back = console.Registry().Add("COM1");
    back->Deny("dialout");
    QTest::qWait(NoticeMs);
    QVERIFY(!back->Claimed());
    back->Allow(); // udev's rules: a change of the node's mode, which the watch may not see
    QTRY_VERIFY_WITH_TIMEOUT(back->Claimed(), TLineKeeper::SettleMs);
    QVERIFY(form->Port()->Connected());
    QCOMPARE(console.Boxes().Count(), 1);
}

// Still refused once udev is done: the group's message, once.
void TestSameDevice::refusalAfterSettlingIsToldOnce()
{
    TConsoleFixture console;
    console.CreateIdle();
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    console.Registry().Remove("COM1");
    QVERIFY(console.Boxes().WaitForCount(1));
    console.Boxes().ExpectClick(QStringLiteral("OK"));
    TVirtualDevice *back = console.Registry().Add("COM1");
    back->Deny("dialout");
    QVERIFY(console.Boxes().WaitForCount(2, 2 * TLineKeeper::SettleMs + 1000));
    QCOMPARE(console.Boxes().Seen().last(),
             QStringLiteral("Skalitor|A soros portot (COM1) nem nyithatod meg: csak a dialout "
                            "csoport tagjai használhatják."));
    console.Registry().Touch();
    QTest::qWait(NoticeMs);
    QCOMPARE(console.Boxes().Count(), 2);
    // the rights given later: seen, and opened
    back->Allow();
    console.Registry().Touch();
    QTRY_VERIFY_WITH_TIMEOUT(back->Claimed(), 1000);
}

// Twenty breaks while the first break's box is still up: one box, and the pane and the record
// tell every break and every reopen.
void TestSameDevice::manyBreaksOneBox()
{
    TRecordMedium medium;
    TConsoleFixture console;
    console.RecordTo(medium.Writer());
    TKS_MAINFORM *form = console.CreateIdle();
    constexpr int Breaks = 20;
    int boxesMeanwhile = -1;
    // the first break's box stays up while the adapter comes and goes again and again
    console.Boxes().Expect([&](QWidget *box) {
        for (int i = 1; i < Breaks; ++i) {
            console.Registry().Add("COM1");
            QTRY_VERIFY_WITH_TIMEOUT(form->Port()->Connected(), 1000);
            console.Registry().Remove("COM1");
            QTRY_VERIFY(!form->Port()->Connected());
        }
        console.Registry().Add("COM1");
        QTRY_VERIFY_WITH_TIMEOUT(form->Port()->Connected(), 1000);
        QTest::qWait(NoticeMs);
        boxesMeanwhile = console.Boxes().Count();
        TModalDriver::Click(box, QStringLiteral("OK"));
    });
    console.Registry().Remove("COM1");
    QTRY_VERIFY_WITH_TIMEOUT(boxesMeanwhile >= 0, 30000);
    QCOMPARE(boxesMeanwhile, 1);
    QCOMPARE(PaneCount(form, BreakNoteText("COM1")), Breaks);
    QCOMPARE(PaneCount(form, ReopenedText("COM1")), Breaks);
    QTRY_COMPARE(medium.Written().count("\terror\t"), Breaks);
    QTRY_COMPARE(medium.Written().count("\topen\t"), Breaks + 1);
    QTest::qWait(NoticeMs);
    QCOMPARE(console.Boxes().Count(), 1);
}

// A click on the port button during a scan passes over a busy port: its box, and the scan goes
// on on the port that opened, without a failure.
void TestSameDevice::scanGoesOnAcrossABusyPort()
{
    TConsoleFixture console({"COM1", "COM2", "COM3"});
    TKS_MAINFORM *form = console.CreateIdle();
    TVirtualComPort other(console.Registry());
    other.SetPort("COM2");
    other.Open();
    form->TXedit->SetText("Q");
    console.ExpectValues({"zz", "100", "30"});
    form->scanbtnClick();
    QTRY_COMPARE(form->Mode(), mdScan);
    QTRY_VERIFY(console.Device("COM1")->Written().count('Q') >= 2);
    console.Boxes().Expect([&](QWidget *box) {
        // the scan's steps come due meanwhile
        QTimer::singleShot(400, box, [box] { TModalDriver::Click(box, QStringLiteral("OK")); });
    });
    QTest::mouseClick(form->BPort, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(
        console.Boxes().Seen().mid(1),
        QStringList{QStringLiteral("Skalitor|A soros portot (COM2) más alkalmazás használja.")});
    QVERIFY(console.Device("COM3")->Claimed());
    QTRY_VERIFY(console.Device("COM3")->Written().count('Q') >= 2);
    QCOMPARE(form->Mode(), mdScan);
    QCOMPARE(console.Boxes().Count(), 2);
    form->ToggleScan();
    QTRY_COMPARE(form->Mode(), mdIdle);
}

QTEST_MAIN(TestSameDevice)
#include "tst_samedevice.moc"
