#pragma once
// Size and place of the dialogs' windows. Layout sizes are outer sizes, frame included; the
// client is what remains inside the frame that the platform reports once the window exists.
// Without a window manager (offscreen, a bare X server) that frame is thin or absent, and the
// window's frame geometry always equals the outer size asked for.

#include <QObject>
#include <QSize>
#include <QWidget>

// Creates the platform window if needed and gives it a fixed client size inside outer.
void SetOuterSize(QWidget &window, QSize outer);

// Centres a window of the given outer size on the owner's window (the first widget among the
// owner and its parents), or on the active window, or on the screen; the box stays above
// that window.
void CentreOnMainWindow(QWidget &window, QObject *owner, QSize outer);
