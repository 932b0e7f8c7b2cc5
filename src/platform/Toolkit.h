#pragma once
// Small toolkit types shared by the console's own controls.

#include <QtGlobal>

enum TAlignment : quint8 { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

enum TMouseButton : quint8 { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// Keys and mouse buttons held during a mouse event; ssDouble marks the second press of a
// double click.
enum TShiftFlag : quint16 {
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
    ssDouble = 1 << 6,
};
using TShiftState = quint16;
