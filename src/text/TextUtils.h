#pragma once
// Field and character utilities: pure functions over 8-bit byte strings.
// Positions are 1-based; item numbers are signed 8-bit (negative counts from the end).

#include <QByteArray>
#include <QtGlobal>
#include <bitset>

using TCharSet = std::bitset<256>;

QByteArray ExtractItem(qint8 item, const QByteArray &text, const TCharSet &separators,
                       const TCharSet &quotes, bool merge);
QByteArray WordAt(qint8 item, const QByteArray &text);
QByteArray FieldAt(qint8 item, char separator, const QByteArray &text);
QByteArray CopyRange(const QByteArray &text, int first, int last);
QByteArray StripChar(char mode, char c, const QByteArray &text);
qint32 StrToIntBase(const QByteArray &text, quint8 base);
// A character of the source alphabet whose first position lies beyond the end of a shorter
// replacement alphabet has no replacement and stays as it is.
QByteArray TranslateChars(const QByteArray &source, const QByteArray &replacement,
                          const QByteArray &text);
// The number of blank- or tab-separated words, at least 1; counts every word of the text.
int WordCount(const QByteArray &text);
