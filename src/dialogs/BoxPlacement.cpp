#include "dialogs/BoxPlacement.h"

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

void SetOuterSize(QWidget &window, QSize outer)
{
    window.winId();
    window.setFixedSize(outer.shrunkBy(window.windowHandle()->frameMargins()));
}

void CentreOnMainWindow(QWidget &window, QObject *owner, QSize outer)
{
    window.winId();
    QWidget *mainWindow = MainWindowOf(owner);
    if (mainWindow && mainWindow->windowHandle())
        window.windowHandle()->setTransientParent(mainWindow->windowHandle());
    const QRect area =
        mainWindow ? mainWindow->frameGeometry() : window.screen()->availableGeometry();
    window.move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}
