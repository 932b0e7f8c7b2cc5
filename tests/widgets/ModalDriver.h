#pragma once
// Drives a modal box from a test: the action runs on the box as soon as it is on screen,
// while the code that opened it waits in the box's own event loop.

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

constexpr char ModalWatcherName[] = "modalWatcher";

// A box that the action leaves open is closed after safetyMs, so a failed check inside the
// action cannot hang the test. Deleting the returned watcher cancels the action.
inline QTimer *WhenModalShown(std::function<void(QWidget *box)> action, int safetyMs = 3000)
{
    auto *poll = new QTimer(qApp);
    poll->setObjectName(QLatin1String(ModalWatcherName));
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, safetyMs] {
        QWidget *box = QApplication::activeModalWidget();
        // Keys go to the focused field only once the box is the active window (or it has
        // been shown for a while without becoming active).
        if (!box || !box->isVisible())
            return;
        if (!box->isActiveWindow() && !poll->property("since").isValid())
            poll->setProperty("since", QDateTime::currentMSecsSinceEpoch());
        if (!box->isActiveWindow() &&
            QDateTime::currentMSecsSinceEpoch() - poll->property("since").toLongLong() < 500)
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(safetyMs, box, [box] { box->close(); });
        action(box);
    });
    poll->start();
    return poll;
}

// Cancels the watchers whose box never came, at the end of a test function: their actions
// hold the finished test's variables, and the next test's box would run them.
inline void CancelModalWatchers()
{
    const auto watchers =
        qApp->findChildren<QTimer *>(QLatin1String(ModalWatcherName), Qt::FindDirectChildrenOnly);
    qDeleteAll(watchers);
}

// The widget that keys typed into the box go to; a box may give its focus out a moment after
// it appears.
inline QWidget *KeyTarget(QWidget *box)
{
    const bool focused = QTest::qWaitFor([box] { return box->focusWidget() != nullptr; }, 1000);
    return focused ? box->focusWidget() : box;
}
