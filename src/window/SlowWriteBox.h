#pragma once
// The box that stands while the line is slow to take a write (a peer that reads nothing, a
// long reply on a slow line): how far the write got, and Esc or «Megszakítás» to give it up.

#include "platform/ComPort.h"

#include <QByteArray>
#include <QWidget>
#include <functional>

// A write of repeat or answer mode, which any key ends: the box then leaves the window the
// commands that end the mode (any key, a click on `modeButton`), holds back its other clicks
// until the write is over, gives the write up at any key of its own, and gives it up once
// `ended` tells that the mode is over.
struct TModeWrite {
    QWidget *modeButton = nullptr;
    std::function<bool()> ended;
    QByteArray hint; // what a key in the box ends, code page 1250
};

// Over: taken whole, or its time-out came; GivenUp: by the technician, or its mode ended.
enum class TSlowWriteEnd { Over, GivenUp };

// Shows the box over `window` until the write has finished, its time-out has come or it is
// given up; a write of a mode when `mode` is given.
TSlowWriteEnd AwaitSlowWrite(QWidget *window, const TWriteProgress &progress,
                             const TModeWrite *mode = nullptr);
