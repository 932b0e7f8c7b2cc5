#pragma once
// The lamp's built-in pictures: one for each shape in each 3-D style, 13 x 13 pixels in four
// colours with fixed roles: olive is the background outside the shape, silver the lamp
// pixels, grey the outline and the other half of the lamp's checkerboard, white the light
// edges and the highlight.

#include <QImage>
#include <QtGlobal>

enum TLedType : quint8 {
    ltDiamond = 0,
    ltEllipsHrz = 1,
    ltEllipsVrt = 2,
    ltMoonLeft = 3,
    ltMoonRight = 4,
    ltParallelBck = 5,
    ltParallelFwd = 6,
    ltPentagon = 7,
    ltRound = 8,
    ltRectangleHrz = 9,
    ltRectangleVrt = 10,
    ltSquare = 11,
    ltTriangleDwn = 12,
    ltTriangleLeft = 13,
    ltTriangleRight = 14,
    ltTriangleUp = 15,
};

enum TLedStyle : quint8 { lsDefault, lsRaised, lsLowered, lsFlat };

constexpr int LedSize = 13;

// The picture of 13 x 13 pixels; on a scaled screen (devicePixelRatio above 1) drawn for its
// device pixels rather than enlarged, so that the lamp's half-tone stays even.
QImage LedPicture(TLedType type, TLedStyle style, qreal devicePixelRatio = 1);
