// Start-up, exit and the scale profiles.

#include "window/MainForm.h"

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/VersionInfo.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "session/LineKeeper.h"
#include "session/ProfileTable.h"
#include "session/ScanThread.h"
#include "session/SessionRecord.h"
#include "window/AnswerPane.h"

#include <QListWidget>

namespace {

constexpr int ProfileNameRole = Qt::UserRole;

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

    MAnswer->ClearPane();
    if (FLine->Start() != TLineKeeper::TStart::Opened) {
        EndProgram();
        return;
    }
    FSession->SetPacketGap(100);
    FScanDelay = 330;
    FSession->StartRxClock();
    SetMode(mdIdle);
}

void TKS_MAINFORM::LoadProfiles()
{
    TProfileTable table = LoadProfileTable(FProfilePlaces, *FDefaultProfiles);
    FIni = std::move(table.ini);
    if (!table.complaint.isEmpty())
        ShowMessage(this, table.complaint);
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
    StartTrace();
    if (!profile.Settings.isEmpty())
        FLine->SetLine(ProfileLineSettings(profile.Settings));
    TXedit->SetText(FQuery);
}
