#pragma once
// How received bytes are shown: printable bytes as themselves (code page 1250), LF and CR
// by name, the other control bytes as two upper-case hexadecimal digits in brackets.

#include <QByteArray>

QByteArray RenderBytes(const QByteArray &bytes);
