#pragma once
// The one conversion between the program's 8-bit texts (Windows code page 1250) and the
// screen's QString.

#include <QByteArray>
#include <QString>

QString FromCp1250(const QByteArray &bytes);
QByteArray ToCp1250(const QString &text);

// The text with each small letter of the code page as its capital (é as É, ő as Ő, š as Š),
// as the window's letters pair; a letter whose capital the code page has not (ß) stays.
QByteArray UpperCp1250(const QByteArray &text);

// A program text written as a UTF-8 literal in the source, as code page 1250 bytes.
QByteArray Cp1250(const char *utf8);
