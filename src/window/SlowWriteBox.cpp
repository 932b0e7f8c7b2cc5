#include "window/SlowWriteBox.h"

#include "platform/CodePage1250.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int RefreshMs = 100;

QString ProgressText(qint64 taken, qint64 total, const QByteArray &hint)
{
    return FromCp1250(Cp1250("A vonal lassan veszi át az adatot: ") + QByteArray::number(taken) +
                      " / " + QByteArray::number(total) + Cp1250(" bájt ment el.\n") + hint);
}

bool IsClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

// While a write of a mode stands: any key in the box gives it up; of the window's clicks only
// those on the mode's button go through, so that nothing switches the port or the settings
// under the write.
class TModeWriteFilter : public QObject {
public:
    TModeWriteFilter(QWidget *window, QDialog *box, QWidget *modeButton)
        : FWindow(window), FBox(box), FModeButton(modeButton)
    {
        qApp->installEventFilter(this);
    }
    ~TModeWriteFilter() override { qApp->removeEventFilter(this); }
    TModeWriteFilter(const TModeWriteFilter &) = delete;
    TModeWriteFilter &operator=(const TModeWriteFilter &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        if (event->type() == QEvent::KeyPress && widget->window() == FBox) {
            FBox->reject();
            return true;
        }
        if (IsClick(event->type()) && widget->window() == FWindow && widget != FModeButton)
            return true;
        return false;
    }

private:
    QWidget *FWindow;
    QDialog *FBox;
    QWidget *FModeButton;
};

// The box of a mode's write leaves the mode's button in sight, so that a click on it ends the
// mode: beside the button on its left, or, where the screen has no room there, below the window.
void KeepButtonInSight(QDialog &box, const QWidget *button)
{
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    QRect frame = box.frameGeometry();
    if (!frame.intersects(buttonRect))
        return;
    const QScreen *screen = button->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    constexpr int Gap = 8;
    frame.moveRight(buttonRect.left() - Gap);
    if (room.isValid() && frame.left() < room.left()) {
        frame.moveLeft(room.left());
        frame.moveTop(button->window()->frameGeometry().bottom() + Gap);
    }
    box.move(frame.topLeft());
}

} // namespace

TSlowWriteEnd AwaitSlowWrite(QWidget *window, const TWriteProgress &progress,
                             const TModeWrite *mode)
{
    const QByteArray hint = mode ? mode->hint : Cp1250("Esc: a küldés megszakítása.");
    QDialog box(window);
    box.setWindowTitle(QStringLiteral("Skalitor"));
    auto *text = new QLabel(ProgressText(progress.taken(), progress.total, hint), &box);
    auto *bar = new QProgressBar(&box);
    bar->setRange(0, int(std::min<qint64>(progress.total, INT_MAX)));
    auto *giveUp = new QPushButton(FromCp1250(Cp1250("&Megszakítás")), &box);
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(bar);
    layout->addWidget(giveUp, 0, Qt::AlignHCenter);
    // Esc rejects the box as the button does
    QObject::connect(giveUp, &QPushButton::clicked, &box, &QDialog::reject);
    bool over = false;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &box, [&] {
        if (progress.finished() || progress.deadline.hasExpired()) {
            over = true;
            box.accept();
            return;
        }
        if (mode && mode->ended()) {
            box.reject();
            return;
        }
        const qint64 taken = progress.taken();
        bar->setValue(int(std::min<qint64>(taken, INT_MAX)));
        text->setText(ProgressText(taken, progress.total, hint));
    });
    refresh.start(RefreshMs);
    if (!mode) {
        box.exec();
        return over ? TSlowWriteEnd::Over : TSlowWriteEnd::GivenUp;
    }
    // The window stays usable for what ends the mode: the box is not modal, and stands until
    // the write is over one way or another.
    const TModeWriteFilter filter(window, &box, mode->modeButton);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    KeepButtonInSight(box, mode->modeButton);
    box.activateWindow();
    loop.exec();
    return over ? TSlowWriteEnd::Over : TSlowWriteEnd::GivenUp;
}
