#pragma once
// Test fixture: a copy of the console in a directory of its own, with its own "ks.ini" beside
// it, where the console looks for its profiles first.

#include "desktop/Desktop.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

class TProgramCopy {
public:
    // `ini` becomes the copy's "ks.ini"; none when null.
    explicit TProgramCopy(const QByteArray &ini)
    {
        QFile::copy(TDesktop::ConsoleProgram(), Program());
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::ExeOwner);
        if (ini.isNull())
            return;
        QFile file(FDir.filePath("ks.ini"));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
    }
    QString Program() const { return FDir.filePath("ks"); }
    QString Ini() const { return FDir.filePath("ks.ini"); }

private:
    QTemporaryDir FDir;
};
