// Commands, modes and the keyboard.

#include "window/MainForm.h"

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "dialogs/CustomMessage.h"
#include "dialogs/infoBox.h"
#include "platform/CodePage1250.h"
#include "session/LineKeeper.h"
#include "text/TextUtils.h"
#include "window/AnswerPane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <iterator>

namespace {

// Key codes of the desktop system, which the keyboard table is written in.
enum TVirtualKey {
    vkReturn = 13,
    vkEscape = 27,
    vkC = 67,
    vkS = 83,
    vkT = 84,
    vkF2 = 113,
    vkF3 = 114,
    vkF4 = 115,
    vkF5 = 116,
    vkF6 = 117,
};

int VirtualKey(int qtKey)
{
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        return vkReturn;
    if (qtKey == Qt::Key_Escape)
        return vkEscape;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey; // the same codes as upper-case ASCII
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return 0;
}

using THandler = void (TKS_MAINFORM::*)();
struct TKeyCommand {
    int key;
    THandler handler;
};

const TKeyCommand IdleKeys[] = {
    {vkEscape, &TKS_MAINFORM::QuitQuestion}, {vkC, &TKS_MAINFORM::CLSBtnClick},
    {vkS, &TKS_MAINFORM::scanbtnClick},      {vkT, &TKS_MAINFORM::tipusbtnClick},
    {vkF2, &TKS_MAINFORM::BPortClick},       {vkF3, &TKS_MAINFORM::BBaudClick},
    {vkF4, &TKS_MAINFORM::BParityClick},     {vkF5, &TKS_MAINFORM::BLengthClick},
    {vkF6, &TKS_MAINFORM::BStopClick},
};

} // namespace

bool TKS_MAINFORM::PreviewKey(QObject *watched, QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    // A key event travels up the parents when the first receiver ignores it; look at it once.
    QWidget *focus = QApplication::focusWidget();
    QObject *first = focus ? static_cast<QObject *>(focus) : QApplication::activeWindow();
    if (watched != first || key->isAutoRepeat())
        return false;
    const auto *widget = qobject_cast<const QWidget *>(watched);
    const bool mine = widget && widget->window() == this;
    // Ctrl and Alt make a key the focused control's own (Ctrl+C copies from the pane); Shift
    // does not, so capital letters are commands too. Repeat and answer mode end at any key,
    // one held with Ctrl or Alt and those keys alone as well.
    const bool combined = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool command = !combined || Mode() == mdRepeat || Mode() == mdAnswer;
    // Only a key that went down over this window is a command: the Enter that closes a
    // dialog is released over the window but was pressed in the dialog.
    // A key that ends repeat or answer mode is that command alone: the focused control does
    // not get it too (the space bar would click «Küldés» once the mode is over).
    const bool endsMode = Mode() == mdRepeat || Mode() == mdAnswer;
    if (event->type() == QEvent::KeyPress) {
        if (mine && command)
            FKeysDown.insert(key->key());
        if (mine && endsMode)
            FKeysEaten.insert(key->key());
        return mine && endsMode;
    }
    const bool wentDownHere = FKeysDown.remove(key->key());
    const bool eaten = FKeysEaten.remove(key->key());
    if (mine && wentDownHere && command)
        Guarded([this, k = key->key()] { FormKeyUp(VirtualKey(k)); });
    return eaten;
}

void TKS_MAINFORM::FormKeyUp(int key)
{
    switch (Mode()) {
    case mdIdle:
        if (key == vkReturn) {
            if (!qobject_cast<QPushButton *>(QApplication::focusWidget()))
                TxBtnClick();
            return;
        }
        for (const TKeyCommand &command : IdleKeys) {
            if (command.key == key)
                (this->*command.handler)();
        }
        return;
    case mdProfileList:
        if (key == vkEscape)
            FListCancelMark = true;
        if (key == vkReturn || key == vkEscape)
            ToggleProfileList();
        return;
    case mdScan:
        if (key == vkEscape)
            ToggleScan();
        return;
    case mdRepeat:
        ToggleRepeat();
        return;
    case mdAnswer:
        valaszbtnClick();
        return;
    }
}

void TKS_MAINFORM::QuitQuestion()
{
    if (AskChoice(this, "Skalitor", Cp1250("Kilépsz a programból?"), "&Igen|&Nem", 1) == 1)
        EndProgram();
}

void TKS_MAINFORM::ToggleRepeat()
{
    if (Mode() == mdIdle) {
        SetMode(mdRepeat);
        SetHighlight(ismbtn, true);
        // A timer with interval 0 never ticks.
        if (Timer->interval() > 0 && !Timer->isActive())
            Timer->start();
    } else if (Mode() == mdRepeat) {
        Timer->stop();
        SetHighlight(ismbtn, false);
        SetMode(mdIdle);
    }
}

void TKS_MAINFORM::ismbtnClick()
{
    if (Mode() == mdRepeat) {
        ToggleRepeat();
        return;
    }
    if (Mode() != mdIdle)
        return;
    qint32 interval = Timer->interval();
    TInfoBoxItems items;
    items.push_back(NewInfoItem(Cp1250("az ismételt küldés ideje (ms):"), &interval, etInteger));
    if (!EditValues(this, Cp1250("ismétlés"), items, 60))
        return;
    Timer->setInterval(std::max(0, interval));
    ToggleRepeat();
}

void TKS_MAINFORM::valaszbtnClick()
{
    if (Mode() == mdIdle) {
        TInfoBoxItems items;
        items.push_back(NewInfoItem(Cp1250("a figyelt kérdés:"), &FQuery, etString));
        items.push_back(NewInfoItem(Cp1250("a küldendő válasz:"), &FReply, etString));
        if (!EditValues(this, Cp1250("válasz"), items, 180))
            return;
        MAnswer->WriteAtCaret(Cp1250("<válaszmód elindítva>\r\n"));
        SetHighlight(valaszbtn, true);
        SetMode(mdAnswer);
    } else if (Mode() == mdAnswer) {
        MAnswer->WriteAtCaret(Cp1250("<válaszmód leállítva>\r\n"));
        SetHighlight(valaszbtn, false);
        SetMode(mdIdle);
    }
}

void TKS_MAINFORM::BPortMouseUp(int button)
{
    if (button != mbRight)
        return;
    FLine->ReadPortList();
    const QByteArray ports = FLine->PortList();
    if (ports.isEmpty()) {
        ShowMessage(this, Cp1250("Nincs elérhető szabad port."));
        return;
    }
    // A port that is gone has no button: closing the chooser then changes nothing either.
    const qint32 place = FLine->PortIndex();
    const qint32 current = FieldAt(qint8(place), '|', ports) == ComPort->Port() ? place : 0;
    const int choice =
        AskChoice(this, "Skalitor", Cp1250("Ezen a gépen elérhető portok:"), ports, current);
    if (choice == current || choice < 1)
        return;
    SwitchPort([this, choice] { FLine->OpenAt(choice); });
}

void TKS_MAINFORM::StatusBarClick()
{
    TInfoBoxItems items;
    qint32 packetGap = FSession->PacketGap();
    items.push_back(NewInfoItem(Cp1250("a csomag ideje (ms):"), &packetGap, etInteger));
    if (EditValues(this, QByteArray(), items, 60))
        FSession->SetPacketGap(packetGap);
}
