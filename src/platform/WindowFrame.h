#pragma once
// The frame that the window manager draws around a top-level window, known before the window
// is shown, and the place of a window on its screen.
//
// Layout sizes of the dialogs are outer sizes, frame and title bar included. A window is only
// framed once it is mapped, so the frame is asked for beforehand: on X11 the window manager
// tells the frame it will give the window (_NET_REQUEST_FRAME_EXTENTS); without a window
// manager (a bare X server) there is no frame, and elsewhere (offscreen) the platform's own
// figure holds.

#include <QMarginsF>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The frame's widths around the window's client area, in the window's logical pixels.
// Creates the platform window. Ask once the window's kind, flags and size limits are set:
// the frame depends on them (a fixed-size window has no resize handle).
QMarginsF ExpectedFrameMargins(QWidget &window);

// The client size that gives the outer size once the frame is around it.
QSize ClientSizeWithin(QSize outer, const QMarginsF &frame);

// The top-left corner that puts `outer` wholly inside `area`, moved the least distance from
// where it stands; unchanged where it fits. A window larger than the area keeps its top and
// left edges inside.
QPoint FittedPlace(const QRect &outer, const QRect &area);

// Moves the window so that, once framed, its outer top-left corner stands at `outer`.
void MoveFrameTo(QWidget &window, QPoint outer, const QMarginsF &frame);

// Puts the window's outer top-left corner at `designed` where the whole window, frame
// included, fits on the screen at that place (the area that panels leave free); otherwise
// as near to it as it fits.
void PlaceOnScreen(QWidget &window, QPoint designed);
