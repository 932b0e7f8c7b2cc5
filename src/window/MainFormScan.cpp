// The port scan: its dialog, its start and stop, and the three steps it runs on the window.

#include "window/MainForm.h"

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "dialogs/CustomMessage.h"
#include "dialogs/infoBox.h"
#include "platform/CodePage1250.h"
#include "session/LineKeeper.h"
#include "session/RequestRound.h"
#include "session/ScanThread.h"
#include "text/EscapeNotation.h"
#include "text/TextUtils.h"
#include "window/AnswerPane.h"
#include "window/StatusPanels.h"

void TKS_MAINFORM::scanbtnClick()
{
    if (Mode() == mdScan) {
        ToggleScan();
        return;
    }
    if (Mode() != mdIdle)
        return;
    TInfoBoxItems items;
    items.push_back(NewInfoItem(Cp1250("keresett válaszrészlet:"), &FFragment, etString));
    qint32 packetGap = FSession->PacketGap();
    items.push_back(NewInfoItem(Cp1250("a csomag ideje (ms):"), &packetGap, etInteger));
    items.push_back(NewInfoItem(Cp1250("a két lekérdezés közötti idő:"), &FScanDelay, etInteger));
    if (!EditValues(this, Cp1250("scan paraméterek"), items, 60))
        return;
    FSession->SetPacketGap(packetGap);
    ToggleScan();
}

void TKS_MAINFORM::ToggleScan()
{
    if (Mode() == mdScan) {
        FScanThread->RequestStop();
        return;
    }
    if (Mode() != mdIdle)
        return;
    MAnswer->WriteAtCaret(Cp1250("\r\n<scan indítása>\r\n"));
    SetMode(mdScan);
    SetHighlight(scanbtn, true);
    // A failing step shows its error and ends the scan; the worker then still runs Done.
    TScanThread::TSteps steps;
    steps.Step = [this](int b, int p, int d, int s) {
        return Guarded([=] { ScanStep(b, p, d, s); });
    };
    steps.Check = [this](bool &found) { return Guarded([&] { found = ScanCheck(); }); };
    steps.Done = [this] { Guarded([this] { ScanDone(); }); };
    steps.Busy = [this] { return FLine->Switching(); };
    steps.Sending = [this] { return FRequestRound->Running(); };
    FScanThread = new TScanThread(this, std::move(steps), FScanDelay);
    connect(FScanThread.data(), &QThread::finished, FScanThread.data(), &QObject::deleteLater);
    FScanThread->start(QThread::LowPriority);
}

void TKS_MAINFORM::ScanStep(int b, int p, int d, int s)
{
    // A step begun just before the line broke finds no port; the scan is ending already.
    if (!ComPort->Connected() && !ComPort->Breaking() && FScanThread->StopRequested())
        return;
    FRequestRound->Stop();
    FSession->ScanStep(b, p, d, s);
    FSession->RecordLine();
    ShowPortSettings();
    StatusBar->SetPanelText(pnText, QByteArray());
    // Without a fragment the scale's format is unknown: the step listens, and only where the
    // scale stays silent do the known formats' read-only requests go out, never the transmit
    // field.
    if (FFragment.isEmpty()) {
        FRequestRound->Start(FScanDelay);
        return;
    }
    SendText(DecodeEscapes(TransmitText()));
}

bool TKS_MAINFORM::ScanCheck()
{
    QByteArray find = PortSettingsText();
    QByteArray question = Cp1250("Mérlegjelet találtam!");
    if (FFragment.isEmpty()) {
        FRequestRound->Stop();
        const std::optional<TScaleReading> reading = FSession->ScanReading();
        if (!reading)
            return false;
        find += ' ' + FormatName(reading->format);
        question = Cp1250("Mérlegjelet találtam: ") + FormatName(reading->format) + " (" +
                   ShortReading(*reading) + ").";
    } else if (!FSession->ScanCheck(FFragment)) {
        return false;
    }
    if (AskChoice(this, "scan", question, Cp1250("&Ok|keress &Tovább"), 1) != 1)
        return false;
    FScanThread->SetResult(Cp1250("sikeres: ") + find);
    return true;
}

void TKS_MAINFORM::ScanDone()
{
    FRequestRound->Stop();
    SetHighlight(scanbtn, false);
    SetMode(mdIdle);
    MAnswer->WriteAtCaret("<scan " + FScanThread->Result() + ">\r\n");
}
