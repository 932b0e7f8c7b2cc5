#include "window/DrawPacer.h"

#include <utility>

TDrawPacer::TDrawPacer(std::function<bool()> drawHeld, QObject *parent)
    : QObject(parent), FDrawHeld(std::move(drawHeld))
{
    FPeriod.setSingleShot(true);
    FPeriod.setInterval(DrawPeriodMs);
    connect(&FPeriod, &QTimer::timeout, this, [this] {
        if (FDrawHeld())
            FPeriod.start();
    });
}

bool TDrawPacer::Holds()
{
    if (FPeriod.isActive())
        return true;
    FPeriod.start();
    return false;
}
