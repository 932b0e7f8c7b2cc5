/*
 * Turns a designed outer size into a fixed client size and a centred position, using the frame
 * margins expected before the window is shown.
 */
#include "dialogs/BoxPlacement.h"

#include "platform/WindowFrame.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

namespace {

QWidget *MainWindowOf(QObject *owner)
{
    for (QObject *object = owner; object; object = object->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            return widget->window();
    }
    return QApplication::activeWindow();
}

} // namespace

void PlaceBox(QWidget &window, QObject *owner, QSize outer)
{
    // Asking for the id forces the native window into being; without it windowHandle() below would
    // be null.
    window.winId();
    QWidget *mainWindow = MainWindowOf(owner);
    if (mainWindow && mainWindow->windowHandle())
        window.windowHandle()->setTransientParent(mainWindow->windowHandle());
    // Fixed before the frame is asked for: a fixed-size window gets a frame without handles.
    window.setFixedSize(outer);
    const QMarginsF frame = ExpectedFrameMargins(window);
    window.setFixedSize(ClientSizeWithin(outer, frame));
    const QRect area =
        mainWindow ? mainWindow->frameGeometry() : window.screen()->availableGeometry();
    // A box of 200 x 100 gets its frame corner 100 left of and 50 above the centre.
    MoveFrameTo(window, area.center() - QPoint(outer.width() / 2, outer.height() / 2), frame);
}
