#include "window/MainForm.h"

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/VersionInfo.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "platform/IniDocument.h"
#include "platform/WindowFrame.h"
#include "session/LineKeeper.h"
#include "session/RequestRound.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"
#include "window/AnswerPane.h"
#include "window/SlowWriteBox.h"
#include "window/StatusPanels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// "MS Sans Serif" 8 points has an 11-pixel character height; where it is missing the
// metric-compatible Liberation Sans stands in.
QFont WindowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setPixelSize(11);
    return font;
}

QLabel *NewLabel(QWidget *parent, const char *name, const char *text, QRect geometry,
                 Qt::Alignment alignment)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

// A right-aligned label sized to its text keeps its right edge: the text grows to the left
// and is never cut, whatever the font and the screen's scale make of it.
void SizeToText(QLabel *label)
{
    const QRect designed = label->geometry();
    const int width = label->sizeHint().width();
    label->setGeometry(designed.right() + 1 - width, designed.top(), width, designed.height());
}

TSelButton *NewSettingsButton(QWidget *parent, const char *name, int left)
{
    auto *button = new TSelButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 195, 65, 22);
    button->SetColor(clBtnFace);
    button->SetColorBorder(clGray);
    button->SetAlignment(taLeftJustify);
    button->SetColorOver(RGBColor(0, 128, 192));
    button->SetColorOverCaption(clNavy);
    button->SetColorDown(clBtnFace);
    button->SetFontColor(clWindowText);
    return button;
}

TSquareButton *NewCommandButton(QWidget *parent, const char *name, const char *caption, int top)
{
    auto *button = new TSquareButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(322, top, 50, 25);
    button->SetCaption(Cp1250(caption));
    button->SetColor(clBtnFace);
    button->SetColorBorder(clBlack);
    button->SetBorderWidth(2);
    button->SetColorOverBorder(clBlack);
    button->SetColorOverCaption(RGBColor(0, 128, 192));
    button->SetDownBorderColor(clWhite);
    button->SetAlignment(taLeftJustify);
    button->SetFontColor(clBlack);
    return button;
}

TZRAdvLed *NewLamp(QWidget *parent, const char *name, int left, int top)
{
    auto *lamp = new TZRAdvLed(parent);
    lamp->setObjectName(QString::fromLatin1(name));
    lamp->move(left, top);
    lamp->SetLedType(ltRectangleHrz);
    return lamp;
}

} // namespace

TKS_MAINFORM::TKS_MAINFORM(std::unique_ptr<TComPort> comPort, std::unique_ptr<TClock> clock,
                           const QStringList &profilePlaces, std::unique_ptr<TRecordWriter> record,
                           std::function<bool()> stopAsked, QWidget *parent)
    : QWidget(parent), FSession(std::make_unique<TConsoleSession>(
                           std::move(comPort), std::move(clock), std::move(record))),
      ComPort(&FSession->Port()), FLine(&FSession->Line()), FProfilePlaces(profilePlaces),
      FGuard(this)
{
    FLine->SetStopAsked(std::move(stopAsked));
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TKS_MAINFORM::~TKS_MAINFORM()
{
    qApp->removeEventFilter(this);
    FormDestroy();
}

void TKS_MAINFORM::CreateControls()
{
    setObjectName(QStringLiteral("KS_MAINFORM"));
    setWindowTitle(QStringLiteral("Skalitor"));
    setFixedSize(375, 236);
    PlaceOnScreen(*this, QPoint(293, 422));
    setFont(WindowFont());
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, ToQColor(clBtnFace));
    windowPalette.setColor(QPalette::WindowText, ToQColor(clWindowText));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    txlbl = NewLabel(this, "txlbl", "TX:", QRect(0, 176, 17, 13), Qt::AlignLeft);
    BPort = NewSettingsButton(this, "BPort", 0);
    BBaud = NewSettingsButton(this, "BBaud", 64);
    BParity = NewSettingsButton(this, "BParity", 128);
    BLength = NewSettingsButton(this, "BLength", 192);
    BStop = NewSettingsButton(this, "BStop", 256);
    CLSButton = NewCommandButton(this, "CLSButton", "CLS", 50);
    tipusbtn = NewCommandButton(this, "tipusbtn", "Típus", 150);
    ismbtn = NewCommandButton(this, "ismbtn", "Ismétlés", 100);
    valaszbtn = NewCommandButton(this, "valaszbtn", "Válasz", 125);
    scanbtn = NewCommandButton(this, "scanbtn", "Scan", 75);
    TxLed = NewLamp(this, "TxLed", 237, 176);

    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 217, 375, 19);
    StatusBar->setToolTip(FromCp1250(
        Cp1250("fogadott karakterek száma / karakterek / utolsó csomag óta eltelt idő")));

    MAnswer = new TAnswerPane(this);
    MAnswer->setObjectName(QStringLiteral("MAnswer"));
    MAnswer->setGeometry(0, 0, 321, 170);
    QPalette panePalette = MAnswer->palette();
    panePalette.setColor(QPalette::Base, ToQColor(clInfoBk));
    MAnswer->setPalette(panePalette);

    ledpanel = new QFrame(this);
    ledpanel->setObjectName(QStringLiteral("ledpanel"));
    ledpanel->setGeometry(322, 0, 50, 49);
    ledpanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ledpanel->setLineWidth(1);
    ctsLed = NewLamp(ledpanel, "ctsLed", 32, 2);
    dsrled = NewLamp(ledpanel, "dsrled", 32, 18);
    ctslbl = NewLabel(ledpanel, "ctslbl", "cts", QRect(2, 2, 24, 13), Qt::AlignRight);
    dsrlbl = NewLabel(ledpanel, "dsrlbl", "dsr", QRect(12, 16, 14, 13), Qt::AlignRight);
    dcdlbl = NewLabel(ledpanel, "dcdlbl", "dcd", QRect(8, 32, 18, 13), Qt::AlignRight);
    SizeToText(dsrlbl);
    SizeToText(dcdlbl);
    dcdLed = NewLamp(ledpanel, "dcdLed", 32, 34);

    TXedit = new TCrossEdit(this);
    TXedit->setObjectName(QStringLiteral("TXedit"));
    TXedit->setGeometry(24, 176, 207, 13);
    TXedit->setFont(WindowFont());
    TXedit->SetEditType(etString);
    TXedit->SetStringCharSet(scFull);
    TXedit->SetFocusColor(clWhite);
    TXedit->SetNoFocusColor(clSilver);
    TXedit->SetErrorColor(clRed);
    TXedit->SetFocusAlignment(taLeftJustify);
    TXedit->SetNoFocusAlignment(taLeftJustify);
    TXedit->SetFocusWidthInc(0);
    TXedit->SetNextDialogOnEnter(true);
    TXedit->SetDialogOnCursorKeys(true);
    TXedit->SetNextPriorStep(1);
    TXedit->SetAutoFocus(false);
    TXedit->SetLimitCheck(false);
    TXedit->SetPrecision(15);
    TXedit->SetDecimals(2);
    TXedit->SetMax(2147483647);

    TxBtn = new QPushButton(FromCp1250(Cp1250("Küldés")), this);
    TxBtn->setObjectName(QStringLiteral("TxBtn"));
    TxBtn->setGeometry(256, 170, 65, 25);
    // A focused push button acts on Enter by itself, as on the desktop it comes from.
    TxBtn->setAutoDefault(true);

    TipusListBox = new QListWidget(this);
    TipusListBox->setObjectName(QStringLiteral("TipusListBox"));
    TipusListBox->setGeometry(0, 0, 321, 170);
    TipusListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    TipusListBox->setUniformItemSizes(true);
    TipusListBox->hide();

    setTabOrder(TxBtn, TXedit);
    setTabOrder(TXedit, MAnswer);
    setTabOrder(MAnswer, TipusListBox);
    TXedit->setFocus();

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    txLedDelay = new QTimer(this);
    txLedDelay->setInterval(100);
    FRequestRound = new TRequestRound(
        *FSession,
        [this](const QByteArray &request) { return Guarded([&] { SendText(request); }); }, this);
    VerInfo = new TVerInfo(this);
}

bool TKS_MAINFORM::Guarded(const std::function<void()> &handler)
{
    bool completed = false;
    FGuard.Run([&] {
        handler();
        completed = true;
    });
    return completed;
}

void TKS_MAINFORM::ConnectHandlers()
{
    // Every handler runs through the error guard; signal arguments are not needed.
    const auto bind = [this](auto *sender, auto signal, void (TKS_MAINFORM::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([=] { (this->*handler)(); }); });
    };
    bind(BPort, &TSelButton::OnClick, &TKS_MAINFORM::BPortClick);
    bind(BBaud, &TSelButton::OnClick, &TKS_MAINFORM::BBaudClick);
    bind(BParity, &TSelButton::OnClick, &TKS_MAINFORM::BParityClick);
    bind(BLength, &TSelButton::OnClick, &TKS_MAINFORM::BLengthClick);
    bind(BStop, &TSelButton::OnClick, &TKS_MAINFORM::BStopClick);
    bind(CLSButton, &TSquareButton::OnClick, &TKS_MAINFORM::CLSBtnClick);
    bind(scanbtn, &TSquareButton::OnClick, &TKS_MAINFORM::scanbtnClick);
    bind(ismbtn, &TSquareButton::OnClick, &TKS_MAINFORM::ismbtnClick);
    bind(valaszbtn, &TSquareButton::OnClick, &TKS_MAINFORM::valaszbtnClick);
    bind(tipusbtn, &TSquareButton::OnClick, &TKS_MAINFORM::tipusbtnClick);
    bind(TipusListBox, &QListWidget::itemDoubleClicked, &TKS_MAINFORM::tipusbtnClick);
    bind(TxBtn, &QPushButton::clicked, &TKS_MAINFORM::TxBtnClick);
    bind(StatusBar, &TStatusBar::Click, &TKS_MAINFORM::StatusBarClick);
    bind(StatusBar, &TStatusBar::ReadingClick, &TKS_MAINFORM::ReadingPanelClick);
    bind(txLedDelay, &QTimer::timeout, &TKS_MAINFORM::TxLedTimer);
    connect(BPort, &TSelButton::OnMouseUp, this,
            [this](QObject *, TMouseButton button, TShiftState, int, int) {
                Guarded([=] { BPortMouseUp(button); });
            });
    // Repeating sources report through the quiet guard so that their boxes cannot pile up; a
    // tick or an answer that fails ends its mode first, so that one box is all there is to close.
    connect(Timer, &QTimer::timeout, this, [this] {
        RunEndingMode(mdRepeat, &TKS_MAINFORM::ToggleRepeat, [this] { TxTimer(); });
    });
    connect(ComPort, &TComPort::RxChar, this, [this](int count) {
        RunEndingMode(mdAnswer, &TKS_MAINFORM::valaszbtnClick, [=] { ComPortRxChar(count); });
    });
    connect(ComPort, &TComPort::CTSChange, this, &TKS_MAINFORM::ComPortCTSChange);
    connect(ComPort, &TComPort::DSRChange, this, &TKS_MAINFORM::ComPortDSRChange);
    connect(ComPort, &TComPort::RLSDChange, this, &TKS_MAINFORM::ComPortRLSDChange);
    ComPort->SetWriteWait([this](const TWriteProgress &progress) { AwaitWrite(progress); });
    connect(&FSession->Record(), &TSessionRecord::Failed, this,
            [this](const QByteArray &text) { ShowMessage(this, text); });
    ConnectLine();
    qApp->installEventFilter(this);
}

void TKS_MAINFORM::RunEndingMode(TMode mode, void (TKS_MAINFORM::*toggle)(),
                                 const std::function<void()> &handler)
{
    FGuard.RunQuietly(handler, [=] {
        if (Mode() == mode)
            (this->*toggle)();
    });
}

void TKS_MAINFORM::EndProgram()
{
    if (FTerminated)
        return;
    FTerminated = true;
    emit ProgramEnd();
}

void TKS_MAINFORM::SetHighlight(TSquareButton *button, bool on)
{
    button->SetColor(on ? clSkyBlue : clBtnFace);
}

void TKS_MAINFORM::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Guarded([this] { FormActivate(); });
        else
            FKeysDown.clear();
        FKeysEaten.clear();
    }
}

void TKS_MAINFORM::closeEvent(QCloseEvent *event)
{
    event->accept();
    EndProgram();
}

bool TKS_MAINFORM::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        PreviewKey(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}
