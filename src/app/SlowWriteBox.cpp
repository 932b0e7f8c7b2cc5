#include "app/SlowWriteBox.h"

#include "platform/CodePage1250.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int RefreshMs = 100;

QString ProgressText(qint64 taken, qint64 total)
{
    return FromCp1250(Cp1250("A vonal lassan veszi át az adatot: ") + QByteArray::number(taken) +
                      " / " + QByteArray::number(total) +
                      Cp1250(" bájt ment el.\nEsc: a küldés megszakítása."));
}

} // namespace

void AwaitSlowWrite(QWidget *window, const TWriteProgress &progress)
{
    QDialog box(window);
    box.setWindowTitle(QStringLiteral("Skalitor"));
    auto *text = new QLabel(ProgressText(progress.taken(), progress.total), &box);
    auto *bar = new QProgressBar(&box);
    bar->setRange(0, int(std::min<qint64>(progress.total, INT_MAX)));
    auto *giveUp = new QPushButton(FromCp1250(Cp1250("&Megszakítás")), &box);
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(bar);
    layout->addWidget(giveUp, 0, Qt::AlignHCenter);
    // Esc rejects the box as the button does
    QObject::connect(giveUp, &QPushButton::clicked, &box, &QDialog::reject);
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &box, [&] {
        if (progress.finished() || progress.deadline.hasExpired()) {
            box.accept();
            return;
        }
        const qint64 taken = progress.taken();
        bar->setValue(int(std::min<qint64>(taken, INT_MAX)));
        text->setText(ProgressText(taken, progress.total));
    });
    refresh.start(RefreshMs);
    box.exec();
}
