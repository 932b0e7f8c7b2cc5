#pragma once
// The scale profiles, as the window lists them and the shell's commands name them: the first
// "ks.ini" found, or, when there is none, the program's built-in table.

#include "platform/IniDocument.h"
#include "platform/Profile.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>

// The section whose entries are the profiles.
inline constexpr char ProfileSection[] = "tipus";

struct TProfileTable {
    std::unique_ptr<TIniDocument> ini;
    // The file read, as the file system names it; empty when the built-in table is used.
    QString path;
    // Why the file could not be read, as the system tells; empty when it could.
    QString error;
    // What the technician is told of the file that was read: why it could not be read, or
    // that it lists nothing, so that an empty list is never a riddle; empty when all is well.
    QByteArray complaint;
};

// The first file of `places` that exists, alone; `builtIn` (lines) only when none does.
TProfileTable LoadProfileTable(const QStringList &places, const QList<QByteArray> &builtIn);

// The program's built-in profile table, as lines: the Comments entry of its version block.
QList<QByteArray> BuiltInProfiles();

// The lines of a text whose lines end with CR LF or LF.
QList<QByteArray> SplitLines(const QByteArray &text);

// The profile of that name, its letters compared as the window's letters pair (É as é, Ő as
// ő); of names that differ only in letter case the later counts. False when the table has
// none.
bool FindProfile(const TIniDocument &ini, const QByteArray &name, TProfile &profile);
