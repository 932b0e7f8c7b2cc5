#pragma once
// Where the profile file "ks.ini" is looked for, and how it is read.
//
// The program's own directory comes first, as a portable copy needs; an installed program
// (in /usr/bin, where no user writes) finds it in the user's and then the system's
// configuration places of the desktop: $XDG_CONFIG_HOME/skalitor/ks.ini (by default
// ~/.config/skalitor/ks.ini), then each of $XDG_CONFIG_DIRS (by default /etc/xdg) followed by
// /skalitor/ks.ini. Relative paths in those variables are ignored, as the XDG rules say. The
// first file found is the one read, alone.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

QStringList ProfileFilePlaces(const QString &programDir, const QProcessEnvironment &environment);

struct TProfileFile {
    QString path;    // the file found; empty when there is none
    QByteArray text; // what could be read of it, in code page 1250
    QString error;   // the system's reason when it could not be read whole
};

// The first of the places that exists (a directory of that name counts: it is there, and it
// cannot be read).
TProfileFile ReadProfileFile(const QStringList &places);

// A file's text in code page 1250. A file written by a Linux editor is UTF-8: one that starts
// with the UTF-8 byte-order mark, or that is valid UTF-8 and holds bytes above 127, is read as
// UTF-8 and converted; any other text is code page 1250 already.
QByteArray ProfileTextAsCp1250(const QByteArray &bytes);
