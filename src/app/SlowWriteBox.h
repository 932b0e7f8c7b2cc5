#pragma once
// The box that stands while the line is slow to take a write (a peer that reads nothing, a
// long reply on a slow line): how far the write got, and Esc or «Megszakítás» to give it up.

#include "platform/ComPort.h"

#include <QWidget>

// Shows the box over `window` until the write has finished, its time-out has come or the
// technician gives it up.
void AwaitSlowWrite(QWidget *window, const TWriteProgress &progress);
