#include "controls/FittedFont.h"

#include <QFontMetrics>

QFont FittedFont(QFont font, const QString &text, int room)
{
    constexpr int LeastStretch = 60;
    if (QFontMetrics(font).horizontalAdvance(text) <= room)
        return font;
    for (int stretch = 95; stretch >= LeastStretch; stretch -= 5) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
    }
    return font;
}
