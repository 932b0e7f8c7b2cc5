/*
 * Builds a console window over in-process ports and plays its user, clock and serial line. Create
 * has to run before the helpers that reach through FForm or FClock. Box answers are queued ahead,
 * since FBoxes applies them later from the event loop. A failed QVERIFY returns from its helper
 * alone, so the caller carries on.
 */
#include "support/ConsoleFixture.h"

#include "window/AnswerPane.h"
#include "window/StatusPanels.h"
#include "controls/CrossEdit.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

TConsoleFixture::TConsoleFixture(const QList<QByteArray> &ports, const QByteArray &ini)
{
    for (const QByteArray &name : ports)
        FRegistry.Add(name);
    // A null array writes no file, while an empty but non-null one still creates a zero-length
    // ini.
    if (!ini.isNull()) {
        QFile file(FFolder.filePath(QStringLiteral("ks.ini")));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
    }
}

TConsoleFixture::~TConsoleFixture()
{
    FForm.reset();
}

TKS_MAINFORM *TConsoleFixture::Create()
{
    auto clock = std::make_unique<TManualClock>();
    FClock = clock.get();
    // On a second call the new window is built before the old one is destroyed, and its recorder
    // is null unless RecordTo ran again.
    FForm = std::make_unique<TKS_MAINFORM>(std::make_unique<TVirtualComPort>(FRegistry),
                                           std::move(clock),
                                           QStringList{FFolder.filePath(QStringLiteral("ks.ini"))},
                                           std::move(FRecord));
    return FForm.get();
}

void TConsoleFixture::ShowAndActivate()
{
    FForm->show();
    QApplication::setActiveWindow(FForm.get());
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QTest::qWait(10);
}

TKS_MAINFORM *TConsoleFixture::CreateIdle()
{
    Create();
    ShowAndActivate();
    PickProfile("Omri");
    FForm->TXedit->setFocus();
    return FForm.get();
}

void TConsoleFixture::Reactivate()
{
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QApplication::setActiveWindow(FForm.get());
    QTRY_VERIFY(FForm->isActiveWindow());
}

void TConsoleFixture::ExpectValues(const QByteArrayList &values)
{
    // The values are copied because the action runs after this returns. Pairing stops at the
    // shorter list: two values leave a third field untouched.
    FBoxes.Expect([values](QWidget *box) {
        const auto fields = box->findChildren<TCrossEdit *>();
        for (int i = 0; i < values.size() && i < fields.size(); ++i)
            fields[i]->SetText(values[i]);
        TModalDriver::Click(box, QStringLiteral("OK"));
    });
}

void TConsoleFixture::PickProfile(const QByteArray &name)
{
    QListWidget *list = FForm->TipusListBox;
    const auto items = list->findItems(QString::fromLatin1(name), Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), name.constData());
    list->setCurrentItem(items.first());
    Key(Qt::Key_Return, list);
}

void TConsoleFixture::Key(Qt::Key key, QWidget *target)
{
    // The release goes to whatever has the focus by then, as on a desktop: Enter in the
    // transmit field moves the focus before its release.
    const auto focused = [this] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : static_cast<QWidget *>(FForm.get());
    };
    QTest::keyPress(target ? target : focused(), key);
    QTest::keyRelease(focused(), key);
}

void TConsoleFixture::Receive(const QByteArray &bytes, qint64 afterMs)
{
    // The clock moves before the bytes arrive, so a handler reads the later time: 43200000 plus
    // 500 gives 43200500.
    FClock->Advance(afterMs);
    // The window's handler is connected first, so it has run when the spy sees the event.
    QSignalSpy handled(FForm->Port(), &TComPort::RxChar);
    Device()->Inject(bytes);
    // The count is tested first: if Inject has already delivered, wait would sit out its 2000 ms
    // for another event.
    QVERIFY(handled.count() > 0 || handled.wait(2000));
}

TVirtualDevice *TConsoleFixture::Device(const QByteArray &name) const
{
    return const_cast<TVirtualPortRegistry &>(FRegistry).Find(name);
}

QList<QByteArray> TConsoleFixture::PaneLines() const
{
    QList<QByteArray> lines = FForm->MAnswer->PaneText().split('\n');
    // Drops one trailing CR per line, so "a\r\nb" gives "a" and "b".
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

QByteArray TConsoleFixture::Panel(int index) const
{
    return FForm->StatusBar->PanelText(index);
}
