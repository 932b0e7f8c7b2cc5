// Serial ports, line settings and the line-signal lamps.

#include "app/MainForm.h"

#include "app/PortNames.h"
#include "app/SessionRecord.h"
#include "controls/ButtonComps.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "text/TextUtils.h"

namespace {

// The Hungarian article of a word: "az" before a vowel, "a" otherwise.
QByteArray Article(const QByteArray &word)
{
    return !word.isEmpty() && QByteArray("aeiouAEIOU").contains(word.at(0)) ? "az" : "a";
}

// What the technician is told of a port that did not open. Where the system tells nothing
// more, another program holding the port is by far the likeliest cause.
QByteArray OpenFailureText(const QByteArray &port, const ESerialError &error)
{
    switch (error.OpenFailure()) {
    case TOpenFailure::Missing:
        return Cp1250("A soros port (") + port + Cp1250(") nem található.");
    case TOpenFailure::Denied:
        if (error.Group().isEmpty())
            return Cp1250("A soros portot (") + port +
                   Cp1250(") nem nyithatod meg: nincs hozzá jogosultságod.");
        return Cp1250("A soros portot (") + port + Cp1250(") nem nyithatod meg: csak ") +
               Article(error.Group()) + " " + error.Group() +
               Cp1250(" csoport tagjai használhatják.");
    case TOpenFailure::Other:
        break;
    }
    return Cp1250("A soros portot (") + port + Cp1250(") más alkalmazás használja.");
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

void TKS_MAINFORM::NextPort()
{
    ++FPortIndex;
    if (FieldAt(qint8(FPortIndex), '|', FPortList).isEmpty())
        FPortIndex = 1;
}

void TKS_MAINFORM::OpenPort(bool closeFirst)
{
    const qint32 start = FPortIndex;
    if (closeFirst)
        ComPort->Close();
    for (;;) {
        ComPort->SetPort(FieldAt(qint8(FPortIndex), '|', FPortList));
        try {
            ComPort->Open();
        } catch (const ESerialError &error) {
            ShowMessage(this, OpenFailureText(ComPort->Port(), error));
        }
        if (ComPort->Connected())
            break;
        NextPort();
        if (FPortIndex == start) {
            ShowMessage(this, Cp1250("Nincs elérhető szabad port,\r\nezért a program futása "
                                     "befejeződik."));
            EndProgram();
            return;
        }
    }
    ShowPortSettings();
}

void TKS_MAINFORM::ShowPortSettings()
{
    const TLineSettings settings = ComPort->Settings();
    // The button is narrow: the name that tells the port apart; the chooser shows the path.
    BPort->SetCaption("F2 " + ShortPortName(ComPort->Port(), FPortList.split('|')));
    BBaud->SetCaption("F3 B=" + BaudRateName(settings.baudRate));
    BParity->SetCaption("F4 P=" + ParityName(settings.parity).left(1));
    BLength->SetCaption("F5 H=" + DataBitsName(settings.dataBits));
    BStop->SetCaption("F6 S=" + StopBitsName(settings.stopBits));
    FRecord->LineShown(ComPort->Port(), settings);
}

QByteArray TKS_MAINFORM::PortSettingsText() const
{
    return ::PortSettingsText(ComPort->Settings());
}

void TKS_MAINFORM::BPortClick()
{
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
