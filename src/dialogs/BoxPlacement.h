#pragma once
// Size and place of the dialogs' windows. Layout sizes are outer sizes, frame and title bar
// included: the client is what remains inside the frame that the window will get
// (platform/WindowFrame.h), so the box has its designed size and place from the moment it
// shows.

#include <QObject>
#include <QSize>
#include <QWidget>

// Gives the window a fixed client size inside `outer` and centres it on the owner's window
// (the first widget among the owner and its parents), or on the active window, or on the
// screen; the box stays above that window. Creates the platform window: call it once the
// window's flags are set.
void PlaceBox(QWidget &window, QObject *owner, QSize outer);
