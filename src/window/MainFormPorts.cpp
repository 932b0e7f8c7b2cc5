// Serial ports, line settings and the line-signal lamps: the session's line keeper walks the
// ports, watches the line and brings it back; the window draws what it tells.

#include "window/MainForm.h"

#include "controls/ButtonComps.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "session/LineKeeper.h"
#include "session/PortMessages.h"
#include "session/PortNames.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"
#include "window/AnswerPane.h"

#include <QTimer>

namespace {

// The port button of a console without an open port.
constexpr TColor NoPortColor = RGBColor(255, 170, 170);

// A settings button: the next value of its setting, on the line through the session, so that
// the record and the port never disagree.
template <typename T>
void NextSetting(TLineKeeper *line, TLineSettings settings, T TLineSettings::*field, T (*next)(T))
{
    settings.*field = next(settings.*field);
    line->SetLine(settings);
}

} // namespace

QByteArray TKS_MAINFORM::PortList() const
{
    return FLine->PortList();
}

qint32 TKS_MAINFORM::PortIndex() const
{
    return FLine->PortIndex();
}

void TKS_MAINFORM::ConnectLine()
{
    connect(FLine, &TLineKeeper::Message, this,
            [this](const QByteArray &text) { ShowMessage(this, text); });
    connect(FLine, &TLineKeeper::PaneNote, this,
            [this](const QByteArray &line) { MAnswer->WriteAtCaret("\r\n" + line + "\r\n"); });
    // A reading read at other settings, on another port or before a break is not what the
    // line says now.
    connect(FLine, &TLineKeeper::PortShown, this, [this] {
        Guarded([this] {
            ClearReading();
            ShowPortSettings();
        });
    });
    connect(FLine, &TLineKeeper::LineLost, this, [this] {
        Guarded([this] {
            ClearReading();
            EndLineModes();
        });
    });
    connect(FLine, &TLineKeeper::Broke, this, &TKS_MAINFORM::ShowBreak);
}

// A break while its box is still up adds no second box: the pane and the record tell every
// break and every reopen.
void TKS_MAINFORM::ShowBreak(const QByteArray &text)
{
    if (FBreakBoxOpen)
        return;
    FBreakBoxOpen = true;
    ShowMessage(this, text);
    FBreakBoxOpen = false;
}

// The repetition waits while the port switches (a tick while a box is up would find the port
// closed), and goes on on the port that opened; so does the scan (its steps wait for the walk).
void TKS_MAINFORM::SwitchPort(const std::function<void()> &walk)
{
    const bool repeating = Timer->isActive();
    Timer->stop();
    walk();
    if (repeating && Mode() == mdRepeat && ComPort->Connected())
        Timer->start();
}

// Without a line a mode has nothing to do: it ends as a failure of its own would end it.
void TKS_MAINFORM::EndLineModes()
{
    switch (Mode()) {
    case mdRepeat:
        ToggleRepeat();
        break;
    case mdAnswer:
        valaszbtnClick();
        break;
    case mdScan:
        FScanThread->RequestStop();
        break;
    case mdIdle:
    case mdProfileList:
        break;
    }
}

void TKS_MAINFORM::ShowPortSettings()
{
    const TLineSettings settings = ComPort->Settings();
    const bool open = ComPort->Connected();
    // The button is narrow: the name that tells the port apart; the chooser shows the path.
    BPort->SetCaption("F2 " + ShortPortName(ComPort->Port(), FLine->PortNames()));
    BPort->SetColor(open ? clBtnFace : NoPortColor);
    BPort->setToolTip(open ? QString() : FromCp1250(NotOpenText(ComPort->Port())));
    BBaud->SetCaption("F3 B=" + BaudRateName(settings.baudRate));
    BParity->SetCaption("F4 P=" + ParityName(settings.parity).left(1));
    BLength->SetCaption("F5 H=" + DataBitsName(settings.dataBits));
    BStop->SetCaption("F6 S=" + StopBitsName(settings.stopBits));
}

QByteArray TKS_MAINFORM::PortSettingsText() const
{
    return ::PortSettingsText(ComPort->Settings());
}

void TKS_MAINFORM::BPortClick()
{
    SwitchPort([this] { FLine->OpenNext(); });
}

void TKS_MAINFORM::BBaudClick()
{
    NextSetting(FLine, ComPort->Settings(), &TLineSettings::baudRate, NextBaudRate);
}

void TKS_MAINFORM::BParityClick()
{
    NextSetting(FLine, ComPort->Settings(), &TLineSettings::parity, NextParity);
}

void TKS_MAINFORM::BLengthClick()
{
    NextSetting(FLine, ComPort->Settings(), &TLineSettings::dataBits, NextDataBits);
}

void TKS_MAINFORM::BStopClick()
{
    NextSetting(FLine, ComPort->Settings(), &TLineSettings::stopBits, NextStopBits);
}

void TKS_MAINFORM::ComPortCTSChange(bool on)
{
    ctsLed->SetLedOn(on);
}

void TKS_MAINFORM::ComPortDSRChange(bool on)
{
    dsrled->SetLedOn(on);
}

void TKS_MAINFORM::ComPortRLSDChange(bool on)
{
    dcdLed->SetLedOn(on);
}
