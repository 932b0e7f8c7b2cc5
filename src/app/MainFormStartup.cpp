// Start-up, exit and the scale profiles.

#include "app/MainForm.h"

#include "app/AnswerPane.h"
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/VersionInfo.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "platform/ProfileFile.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"

#include <QListWidget>

namespace {

const QByteArray ProfileSection = "tipus";
constexpr int ProfileNameRole = Qt::UserRole;

QList<QByteArray> SplitLines(const QByteArray &text)
{
    QByteArray lines = text;
    lines.replace("\r\n", "\n");
    QList<QByteArray> result = lines.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// What the user is told about the profile file that was read: why it could not be read, or
// that it lists nothing, so an empty list is never a riddle; empty when all is well. A file
// that could not be read is reported once, for that reason alone.
QByteArray ProfileFileComplaint(const TProfileFile &file, const TIniDocument &ini)
{
    const QByteArray path = ToCp1250(file.path);
    if (!file.error.isEmpty())
        return Cp1250("A profilfájl (") + path + Cp1250(") nem olvasható: ") +
               ToCp1250(file.error) + ".";
    if (ini.EntryNames(ProfileSection).isEmpty())
        return Cp1250("A profilfájlban (") + path + Cp1250(") nincs egyetlen profil sem.");
    return QByteArray();
}

} // namespace

void TKS_MAINFORM::FormCreate()
{
    FDefaultProfiles = std::make_unique<QList<QByteArray>>(SplitLines(VerInfo->Comments()));
    LoadProfiles();
    for (const QByteArray &name : FIni->EntryNames(ProfileSection)) {
        auto *item = new QListWidgetItem(FromCp1250(name), TipusListBox);
        item->setData(ProfileNameRole, name);
        item->setSizeHint(QSize(0, 13));
    }
    TipusListBox->setCurrentRow(0);
    FProfileName.clear();

    BuildPortList();
    MAnswer->ClearPane();
    if (FPortList.isEmpty()) {
        ShowMessage(this, Cp1250("A gépben nincs soros port!"));
        EndProgram();
        return;
    }
    FPortIndex = 1;
    OpenPort(false);
    FSession->SetPacketGap(100);
    FScanDelay = 330;
    FSession->StartRxClock();
    SetMode(mdIdle);
    FStartedUp = true;
}

void TKS_MAINFORM::LoadProfiles()
{
    FIni = std::make_unique<TIniDocument>();
    const TProfileFile file = ReadProfileFile(FProfilePlaces);
    if (file.path.isEmpty()) {
        FIni->LoadLines(*FDefaultProfiles);
        return;
    }
    // The file is there: what could be read of it is listed, and the built-in table is not
    // used in its place.
    FIni->LoadText(file.text);
    const QByteArray complaint = ProfileFileComplaint(file, *FIni);
    if (!complaint.isEmpty())
        ShowMessage(this, complaint);
}

void TKS_MAINFORM::FormDestroy()
{
    if (FScanThread) {
        // The worker must not run a step on a window that is going away.
        FScanThread->Cancel();
        FScanThread->wait();
        delete FScanThread.data();
    }
    FDefaultProfiles.reset();
    if (ComPort->Connected())
        ComPort->Close();
    FIni.reset();
}

void TKS_MAINFORM::FormActivate()
{
    // Only an idle console shows the list: a mode started from a dialog keeps running when
    // the window becomes active again after the dialog.
    if (FProfileName.isEmpty() && Mode() == mdIdle)
        ToggleProfileList();
}

void TKS_MAINFORM::SetMode(TMode value)
{
    FSession->SetMode(value);
}

void TKS_MAINFORM::tipusbtnClick()
{
    if (Mode() == mdIdle || Mode() == mdProfileList)
        ToggleProfileList();
}

void TKS_MAINFORM::ToggleProfileList()
{
    if (!TipusListBox->hasFocus()) {
        MAnswer->hide();
        TipusListBox->show();
        FListCancelMark = false;
        SetMode(mdProfileList);
        SetHighlight(tipusbtn, true);
        TipusListBox->setFocus();
        return;
    }
    // An empty list has nothing to apply: Enter then closes it like Esc.
    if (!FListCancelMark && TipusListBox->currentItem())
        ApplyProfile();
    MAnswer->show();
    TipusListBox->hide();
    SetHighlight(tipusbtn, false);
    SetMode(mdIdle);
}

void TKS_MAINFORM::ApplyProfile()
{
    FProfileName = TipusListBox->currentItem()->data(ProfileNameRole).toByteArray();
    setWindowTitle(FromCp1250("Skalitor - " + FProfileName));
    const TProfile profile = ParseProfile(FIni->Value(ProfileSection, FProfileName));
    FQuery = profile.Query;
    FReply = profile.Reply;
    FFragment = profile.Fragment;
    if (!profile.Settings.isEmpty()) {
        const TLineSettings settings = ProfileLineSettings(profile.Settings);
        ComPort->SetBaudRate(settings.baudRate);
        ComPort->SetParity(settings.parity);
        ComPort->SetDataBits(settings.dataBits);
        ComPort->SetStopBits(settings.stopBits);
        ShowPortSettings();
    }
    TXedit->SetText(FQuery);
}
