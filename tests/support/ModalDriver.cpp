#include "support/ModalDriver.h"

#include "controls/ButtonComps.h"
#include "platform/CodePage1250.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

TModalDriver::TModalDriver()
{
    FTimer.setInterval(10);
    connect(&FTimer, &QTimer::timeout, this, &TModalDriver::Poll);
    FTimer.start();
}

TModalDriver::~TModalDriver()
{
    // Only a test that has not failed yet can tell what it left over.
    if (!QTest::currentTestFunction() || QTest::currentTestFailed())
        return;
    const QStringList leftovers = TakeLeftovers();
    if (!leftovers.isEmpty())
        QTest::qFail(qPrintable(leftovers.first()), __FILE__, __LINE__);
}

QStringList TModalDriver::TakeLeftovers()
{
    QStringList leftovers;
    if (!FUnexpected.isEmpty())
        leftovers << "boxes that no test expected: " + FUnexpected.join(QStringLiteral("; "));
    if (!FActions.empty())
        leftovers << QStringLiteral("%1 expected box(es) never came").arg(FActions.size());
    FUnexpected.clear();
    FActions.clear();
    return leftovers;
}

void TModalDriver::ExpectClose()
{
    Expect([](QWidget *box) { box->close(); });
}

void TModalDriver::ExpectClick(const QString &caption)
{
    Expect([caption](QWidget *box) { Click(box, caption); });
}

void TModalDriver::ExpectKey(int key)
{
    Expect([key](QWidget *box) {
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, Qt::Key(key));
    });
}

bool TModalDriver::WaitForCount(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return FSeen.size() >= count; }, timeoutMs);
}

QString TModalDriver::Describe(QWidget *box)
{
    QStringList parts{box->windowTitle()};
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            parts << label->text();
    }
    return parts.join(QLatin1Char('|'));
}

void TModalDriver::Click(QWidget *box, const QString &caption)
{
    for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
        if (button->text().remove(QLatin1Char('&')) == caption) {
            button->click();
            return;
        }
    }
    for (TFlatButton *button : box->findChildren<TFlatButton *>()) {
        if (FromCp1250(button->Caption()) == caption) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    qWarning("no button '%s' in box '%s'", qPrintable(caption), qPrintable(Describe(box)));
    box->close();
}

// A modal box, or a box that leaves its window usable (the slow write of a mode): a dialog
// of its own on the screen.
QWidget *TModalDriver::OpenBox()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (qobject_cast<QDialog *>(window) && window->isVisible())
            return window;
    return nullptr;
}

void TModalDriver::Poll()
{
    QWidget *box = OpenBox();
    if (!box || box == FCurrent) {
        FWaiting = nullptr;
        return;
    }
    // Keys go to the focused control only once the box is the active window; a box that is
    // not made active soon is driven all the same rather than left hanging.
    if (box != FWaiting) {
        FWaiting = box;
        FWaitingSince.start();
    }
    if (!box->isActiveWindow() && FWaitingSince.elapsed() < 500)
        return;
    FCurrent = box;
    FSeen << Describe(box);
    TAction action;
    if (!FActions.empty()) {
        action = std::move(FActions.front());
        FActions.pop_front();
    } else {
        FUnexpected << FSeen.last();
    }
    // Act from the event loop, not from inside the poll, so the box is fully shown.
    QPointer<QWidget> target(box);
    QTimer::singleShot(0, this, [this, target, action] {
        if (!target)
            return;
        if (action)
            action(target);
        else
            target->close();
    });
}
