#pragma once
// The one conversion between the program's 8-bit texts (Windows code page 1250) and the
// screen's QString.

#include <QByteArray>
#include <QString>

QString FromCp1250(const QByteArray &bytes);
QByteArray ToCp1250(const QString &text);

// A program text written as a UTF-8 literal in the source, as code page 1250 bytes.
QByteArray Cp1250(const char *utf8);
