#pragma once
// Pixel facts about pictures of widgets, for the tests that save what a technician sees: they
// check the pixels that matter too. Areas are given in the widget's logical pixels; a picture
// grabbed on a scaled screen has more device pixels, and an area covers those wholly inside
// it (a pixel that the scaling splits between two areas belongs to neither).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QtMath>

namespace Picture {

inline QRect DeviceArea(const QImage &image, const QRect &area)
{
    const qreal ratio = image.devicePixelRatio();
    const int left = qCeil(area.left() * ratio);
    const int top = qCeil(area.top() * ratio);
    const int right = qFloor((area.right() + 1) * ratio) - 1;
    const int bottom = qFloor((area.bottom() + 1) * ratio) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom)) & image.rect();
}

template <typename Test> int CountWhere(const QImage &image, const QRect &area, Test test)
{
    const QRect device = DeviceArea(image, area);
    int count = 0;
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            count += test(image.pixel(x, y));
    return count;
}

// Pixels of exactly that colour.
inline int Count(const QImage &image, const QRect &area, const QColor &color)
{
    return CountWhere(image, area,
                      [&](QRgb pixel) { return (pixel & 0xFFFFFF) == (color.rgb() & 0xFFFFFF); });
}

// Dark pixels: text and dark outlines.
inline int Dark(const QImage &image, const QRect &area)
{
    return CountWhere(image, area, [](QRgb pixel) { return qGray(pixel) < 100; });
}

// Whether every pixel of the area has that colour (an empty area has).
inline bool Only(const QImage &image, const QRect &area, const QColor &color)
{
    return Count(image, area, color) ==
           DeviceArea(image, area).width() * DeviceArea(image, area).height();
}

} // namespace Picture
