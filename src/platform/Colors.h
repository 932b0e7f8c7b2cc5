#pragma once
// The console's colour model: a 32-bit value with red in the lowest byte, then green and
// blue. A top byte of 0xFF names a system colour by the index in the low byte; system
// colours are resolved against the desktop's palette when drawn.

#include <QColor>
#include <QtGlobal>

using TColor = quint32;

constexpr TColor RGBColor(quint8 r, quint8 g, quint8 b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clMaroon = RGBColor(128, 0, 0);
constexpr TColor clGreen = RGBColor(0, 128, 0);
constexpr TColor clOlive = RGBColor(128, 128, 0);
constexpr TColor clNavy = RGBColor(0, 0, 128);
constexpr TColor clGray = RGBColor(128, 128, 128);
constexpr TColor clSilver = RGBColor(192, 192, 192);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clLime = RGBColor(0, 255, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);
constexpr TColor clSkyBlue = RGBColor(166, 202, 240);

constexpr TColor SystemColor(quint8 index)
{
    return 0xFF000000u | index;
}
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clInfoBk = SystemColor(24);

constexpr bool IsSystemColor(TColor c)
{
    return (c >> 24) == 0xFF;
}

// Resolves system colours against the application palette; plain colours map directly.
QColor ToQColor(TColor c);
