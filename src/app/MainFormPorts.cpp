// Serial ports, line settings and the line-signal lamps.

#include "app/MainForm.h"

#include "app/AnswerPane.h"
#include "app/PortNames.h"
#include "controls/ButtonComps.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "session/PortMessages.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"
#include "text/TextUtils.h"

#include <QTimer>

namespace {

// The port button of a console without an open port.
constexpr TColor NoPortColor = RGBColor(255, 170, 170);

QList<QByteArray> PortNames(const QByteArray &portList)
{
    return portList.isEmpty() ? QList<QByteArray>() : portList.split('|');
}

} // namespace

void TKS_MAINFORM::BuildPortList()
{
    QByteArray names;
    for (const QByteArray &name : ComPort->ListPorts())
        names += name + "\r\n";
    names = StripChar('A', '\n', names);
    names = TranslateChars("\r", "|", names);
    FPortList = StripChar('B', '|', names);
}

// An adapter comes and goes: after start-up the port list is read again each time the
// technician asks for another port, and the position follows the port the button names.
void TKS_MAINFORM::ReadPortList()
{
    BuildPortList();
    FPortIndex = PortPlace(ComPort->Port(), PortNames(FPortList));
}

void TKS_MAINFORM::NextPort()
{
    ++FPortIndex;
    if (FieldAt(qint8(FPortIndex), '|', FPortList).isEmpty())
        FPortIndex = 1;
}

void TKS_MAINFORM::OpenPort(bool closeFirst)
{
    const qint32 start = FPortIndex;
    // The repetition waits while the port switches: a tick while a box is up would find the
    // port closed.
    const bool repeating = Timer->isActive();
    Timer->stop();
    if (closeFirst)
        ComPort->Close();
    if (!OpenFrom(start)) {
        NoPortOpened(start);
        return;
    }
    portWatch->stop();
    ShowPortSettings();
    if (repeating && Mode() == mdRepeat)
        Timer->start();
}

// Tries every listed port once, from `start` on, each failure in its own box.
bool TKS_MAINFORM::OpenFrom(qint32 start)
{
    if (FPortList.isEmpty())
        return false;
    for (;;) {
        ComPort->SetPort(FieldAt(qint8(FPortIndex), '|', FPortList));
        try {
            ComPort->Open();
        } catch (const ESerialError &error) {
            ShowMessage(this, OpenFailureText(ComPort->Port(), error));
        }
        if (ComPort->Connected())
            return true;
        NextPort();
        if (FPortIndex == start)
            return false;
    }
}

void TKS_MAINFORM::NoPortOpened(qint32 start)
{
    if (!FStartedUp) {
        ShowMessage(this, Cp1250("Nincs elérhető szabad port,\r\nezért a program futása "
                                 "befejeződik."));
        EndProgram();
        return;
    }
    // The pane holds the technician's work: the console stays, and waits for the port that
    // was asked for.
    FPortIndex = start;
    if (!FPortList.isEmpty())
        ComPort->SetPort(FieldAt(qint8(start), '|', FPortList));
    EndLineModes();
    ShowPortSettings();
    portWatch->start();
    ShowMessage(this, Cp1250("Nincs elérhető szabad port."));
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
    BPort->SetCaption("F2 " + ShortPortName(ComPort->Port(), PortNames(FPortList)));
    BPort->SetColor(open ? clBtnFace : NoPortColor);
    BPort->setToolTip(open ? QString() : FromCp1250(NotOpenText(ComPort->Port())));
    BBaud->SetCaption("F3 B=" + BaudRateName(settings.baudRate));
    BParity->SetCaption("F4 P=" + ParityName(settings.parity).left(1));
    BLength->SetCaption("F5 H=" + DataBitsName(settings.dataBits));
    BStop->SetCaption("F6 S=" + StopBitsName(settings.stopBits));
    FSession->RecordLine();
}

QByteArray TKS_MAINFORM::PortSettingsText() const
{
    return ::PortSettingsText(ComPort->Settings());
}

void TKS_MAINFORM::BPortClick()
{
    ReadPortList();
    NextPort();
    OpenPort(true);
}

void TKS_MAINFORM::BBaudClick()
{
    ComPort->SetBaudRate(NextBaudRate(ComPort->BaudRate()));
    ShowPortSettings();
}

void TKS_MAINFORM::BParityClick()
{
    ComPort->SetParity(NextParity(ComPort->Parity()));
    ShowPortSettings();
}

void TKS_MAINFORM::BLengthClick()
{
    ComPort->SetDataBits(NextDataBits(ComPort->DataBits()));
    ShowPortSettings();
}

void TKS_MAINFORM::BStopClick()
{
    ComPort->SetStopBits(NextStopBits(ComPort->StopBits()));
    ShowPortSettings();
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

void TKS_MAINFORM::ComPortLineError(const QByteArray &message)
{
    FSession->Record().LineError(message);
    EndLineModes();
    ShowPortSettings();
    portWatch->start();
    ShowMessage(this, LineBrokenText(ComPort->Port()));
}

void TKS_MAINFORM::PortWatchTimer()
{
    if (ComPort->Connected()) {
        portWatch->stop();
        return;
    }
    if (ComPort->Breaking() || !ComPort->Present(ComPort->Port()))
        return;
    // A port held by another program, or not ready yet, is tried again on the next tick.
    try {
        ComPort->Open();
    } catch (const ESerialError &) {
        return;
    }
    portWatch->stop();
    MAnswer->WriteAtCaret("\r\n" + ReopenedText(ComPort->Port()) + "\r\n");
    ShowPortSettings();
}
