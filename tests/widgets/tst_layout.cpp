// The window's arrangement: every control's place, size and caption, the focus order, and
// a picture of the window with the profile list and with a received packet.

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "support/ConsoleFixture.h"
#include "support/ScreensDir.h"
#include "window/AnswerPane.h"
#include "window/StatusPanels.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Places the pictures in the directory shared with the other widget tests.
QString ScreenPath(const QString &name)
{
    return ScreensDir() + "/" + name;
}

// Labels sized to their text: the width is the text's in the font at hand, the right edge
// (they are right-aligned), top and height are the layout's.
const QStringList SizedToText = {"dsrlbl", "dcdlbl"};

} // namespace

// Each test builds its own TConsoleFixture and window, so captions, ports and focus do not carry
// over from one to the next.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void captionsAndLooks();
    void paneSettings();
    void focusOrder();
    void portButtonShowsShortName();
    void settingsCaptionsFit();
    void pictures();
};

// Every value a settings button can show fits between its insets, also in its pressed look:
// "F3 B=57600" and "F3 B=115200" are drawn narrowed, never cut.
void TestLayout::settingsCaptionsFit()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    // The button is 65 px wide, as geometry_data lists it, so these 13 px leave 52 for the
    // caption.
    constexpr int PressedInsets = 6 + 7;
    QByteArrayList captions;
    // Steps through the enum by its numeric value, which covers every rate only while the
    // enumerators from br110 to br256000 are consecutive.
    for (int rate = br110; rate <= br256000; ++rate)
        captions << "F3 B=" + BaudRateName(TBaudRate(rate));
    // Captions of the other settings buttons are tried on BBaud as well; that is valid because all
    // five have the same width in the geometry table.
    captions << "F4 P=N"
             << "F5 H=8"
             << "F6 S=1.5"
             << "F2 ttyUSB10";
    for (const QByteArray &caption : captions) {
        form->BBaud->SetCaption(caption);
        // CaptionFont() depends on the caption just set, so the width has to be measured after
        // SetCaption and with that font, not with the button's own.
        const int drawn =
            QFontMetrics(form->BBaud->CaptionFont()).horizontalAdvance(FromCp1250(caption));
        QVERIFY2(drawn <= form->BBaud->width() - PressedInsets,
                 caption + " takes " + QByteArray::number(drawn) + " px");
    }
    // a caption that fits keeps the button's own font
    form->BBaud->SetCaption("F4 P=N");
    // Set after the long captions on the same button: a font narrowed for an earlier caption must
    // not stay behind.
    QCOMPARE(form->BBaud->CaptionFont(), form->BBaud->font());
}

// The names are object names and the rectangles are relative to each control's parent. MAnswer and
// TipusListBox have the same rectangle, as the list takes the pane's place when it is shown.
void TestLayout::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    const struct {
        const char *name;
        QRect rect;
    } controls[] = {
        {"txlbl", {0, 176, 17, 13}},      {"BPort", {0, 195, 65, 22}},
        {"BBaud", {64, 195, 65, 22}},     {"BParity", {128, 195, 65, 22}},
        {"BLength", {192, 195, 65, 22}},  {"BStop", {256, 195, 65, 22}},
        {"CLSButton", {322, 50, 50, 25}}, {"tipusbtn", {322, 150, 50, 25}},
        {"ismbtn", {322, 100, 50, 25}},   {"valaszbtn", {322, 125, 50, 25}},
        {"scanbtn", {322, 75, 50, 25}},   {"TxLed", {237, 176, 13, 13}},
        {"StatusBar", {0, 217, 375, 19}}, {"MAnswer", {0, 0, 321, 170}},
        {"ledpanel", {322, 0, 50, 49}},   {"ctsLed", {32, 2, 13, 13}},
        {"dsrled", {32, 18, 13, 13}},     {"ctslbl", {2, 2, 24, 13}},
        {"dsrlbl", {12, 16, 14, 13}},     {"dcdlbl", {8, 32, 18, 13}},
        {"dcdLed", {32, 34, 13, 13}},     {"TXedit", {24, 176, 207, 13}},
        {"TxBtn", {256, 170, 65, 25}},    {"TipusListBox", {0, 0, 321, 170}},
    };
    for (const auto &control : controls)
        QTest::newRow(control.name) << QString::fromLatin1(control.name) << control.rect;
}

// Compares the whole rectangle, except for the labels in SizedToText, whose left edge and width
// depend on the font.
void TestLayout::geometry()
{
    QFETCH(QString, name);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(form->size(), QSize(375, 236));
    QCOMPARE(form->minimumSize(), form->maximumSize()); // fixed size
    // Searches nested children too, so the controls inside a panel are found by name alone; a
    // misspelt name gives null and fails on the next line.
    auto *control = form->findChild<QWidget *>(name);
    QVERIFY(control);
    QFETCH(QRect, rect);
    if (!SizedToText.contains(name)) {
        QCOMPARE(control->geometry(), rect);
        return;
    }
    // The right edge stays fixed while the text's width varies: dsrlbl at x 12 with width 14 and
    // dcdlbl at x 8 with width 18 both end at 25, level with ctslbl.
    const QRect placed = control->geometry();
    QCOMPARE(placed.right(), rect.right());
    QCOMPARE(placed.top(), rect.top());
    QCOMPARE(placed.height(), rect.height());
    QCOMPARE(placed.width(), control->sizeHint().width());
}

void TestLayout::captionsAndLooks()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(form->windowTitle(), QString("Skalitor"));
    QCOMPARE(form->txlbl->text(), QString("TX:"));
    QCOMPARE(form->ctslbl->text(), QString("cts"));
    QCOMPARE(form->dsrlbl->text(), QString("dsr"));
    QCOMPARE(form->dcdlbl->text(), QString("dcd"));
    QVERIFY(form->ctslbl->alignment() & Qt::AlignRight);
    QCOMPARE(form->TxBtn->text(), FromCp1250(Cp1250("Küldés")));
    // The literals are converted with Cp1250 before comparing, because Caption() returns code page
    // bytes and not Unicode text.
    const QList<QPair<TSquareButton *, const char *>> commands = {{form->CLSButton, "CLS"},
                                                                  {form->scanbtn, "Scan"},
                                                                  {form->ismbtn, "Ismétlés"},
                                                                  {form->valaszbtn, "Válasz"},
                                                                  {form->tipusbtn, "Típus"}};
    for (const auto &[button, caption] : commands) {
        QCOMPARE(button->Caption(), Cp1250(caption));
        QCOMPARE(button->Color(), clBtnFace);
        QCOMPARE(button->ColorBorder(), clBlack);
        QCOMPARE(button->BorderWidth(), 2);
        QCOMPARE(button->DownBorderColor(), clWhite);
        QCOMPARE(button->ColorOverCaption(), RGBColor(0, 128, 192));
        // Without a focus policy these buttons stay out of the Tab order, and a click on one
        // leaves the focus where it was.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    for (TSelButton *button :
         {form->BPort, form->BBaud, form->BParity, form->BLength, form->BStop}) {
        QCOMPARE(button->ColorBorder(), clGray);
        QCOMPARE(button->BorderWidth(), 1);
        QCOMPARE(button->ColorOver(), RGBColor(0, 128, 192));
        QCOMPARE(button->ColorOverCaption(), clNavy);
        QCOMPARE(button->Alignment(), taLeftJustify);
        // Holds while a port is open.
        QVERIFY(button->toolTip().isEmpty());
    }
    for (TZRAdvLed *lamp : {form->TxLed, form->ctsLed, form->dsrled, form->dcdLed}) {
        QCOMPARE(lamp->LedType(), ltRectangleHrz);
        QVERIFY(!lamp->LedOn());
    }
    QCOMPARE(form->StatusBar->toolTip(),
             FromCp1250(Cp1250("fogadott karakterek száma / karakterek / utolsó csomag óta "
                               "eltelt idő")));
    QCOMPARE(form->TXedit->EditType(), etString);
    QCOMPARE(form->TXedit->StringCharSet(), scFull);
    QVERIFY(!form->TXedit->AutoFocus());
    QCOMPARE(form->TXedit->NoFocusColor(), clSilver);
    QVERIFY(form->TipusListBox->isHidden());
}

void TestLayout::paneSettings()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    TAnswerPane *pane = form->MAnswer;
    QVERIFY(pane->isReadOnly());
    QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(pane->palette().color(QPalette::Base), ToQColor(clInfoBk));
    // Qt paints with the Inactive colours when the window is not the active one, so equal values
    // keep a selection in the pane looking the same then.
    QCOMPARE(pane->palette().color(QPalette::Inactive, QPalette::Highlight),
             pane->palette().color(QPalette::Active, QPalette::Highlight));
}

// Walks the Tab order from TxBtn twice, first with the answer pane visible and then with the
// profile list in its place.
void TestLayout::focusOrder()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    // Needed before any focus check, as QApplication::focusWidget() is null while no window of the
    // program is active.
    console.ShowAndActivate();
    // Esc puts the list away, so the first walk ends in the pane.
    console.Key(Qt::Key_Escape, form->TipusListBox);
    form->TxBtn->setFocus();
    const QList<QWidget *> order = {form->TXedit, form->MAnswer};
    for (QWidget *next : order) {
        // The key goes to whichever widget has the focus at that moment, so each step starts where
        // the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Tab stays in the pane.
    QTest::keyClick(form->MAnswer, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->MAnswer));
    // With the list shown it takes the pane's place in the order.
    form->tipusbtnClick();
    // Back to the starting point, since the first walk ended in the pane, where Tab goes no
    // further.
    form->TxBtn->setFocus();
    QTest::keyClick(form->TxBtn, Qt::Key_Tab);
    QTest::keyClick(form->TXedit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->TipusListBox));
}

void TestLayout::portButtonShowsShortName()
{
    // ports given by path: the button shows what tells them apart, the chooser the paths
    TConsoleFixture console({"/dev/pts/3", "/dev/pts/10"});
    TKS_MAINFORM *form = console.Create();
    // The order is that of the text, not of the numbers or of the constructor's list:
    // "/dev/pts/10" comes before "/dev/pts/3" because '1' sorts before '3'. The console therefore
    // starts on pts/10, and one click moves it to pts/3.
    QCOMPARE(form->PortList(), QByteArray("/dev/pts/10|/dev/pts/3"));
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 pts/10"));
    form->BPortClick();
    QCOMPARE(form->Port()->Port(), QByteArray("/dev/pts/3"));
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 pts/3"));
}

// Saves two pictures of one window, then samples three pixels of the second. The order matters:
// the first needs the profile list still showing, and picking a profile is what makes way for the
// packets.
void TestLayout::pictures()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    QImage list = form->grab().toImage();
    QVERIFY(list.save(ScreenPath("window-profile-list.png")));
    console.PickProfile("Vorex");
    console.Receive("A/B=00123SF\r\n", 2000);
    console.Receive("\x02"
                    "00123"
                    "\x03",
                    600);
    form->SendText("XA/B?\r\n");
    // Grabbed directly after the send, with no waiting in between, so that the transmit lamp is
    // still lit.
    QImage packet = form->grab().toImage();
    QVERIFY(packet.save(ScreenPath("window-packet.png")));
    // The pane shows its tooltip background; the lit transmit lamp shows lime in its bar.
    QCOMPARE(packet.pixelColor(300, 150), ToQColor(clInfoBk));
    // The points are built from the positions in geometry_data: (238, 180) lies in TxLed, and
    // (332, 155) below lies in tipusbtn, inside its 2 px border and clear of the caption.
    QCOMPARE(packet.pixelColor(237 + 1, 176 + 4), ToQColor(clLime));
    QCOMPARE(packet.pixelColor(322 + 10, 150 + 5), ToQColor(clBtnFace));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
