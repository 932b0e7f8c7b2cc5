#pragma once
// A console window on the in-process virtual line, with a hand-driven clock, a profile
// folder of its own and a driver for the modal boxes it opens.

#include "window/MainForm.h"
#include "support/ManualClock.h"
#include "support/ModalDriver.h"
#include "support/VirtualComPort.h"

#include <QTemporaryDir>
#include <memory>

class TConsoleFixture {
public:
    // `ports` become virtual devices; `ini`, when given, is written as "ks.ini".
    explicit TConsoleFixture(const QList<QByteArray> &ports = {"COM1"},
                             const QByteArray &ini = QByteArray());
    ~TConsoleFixture();

    // The next window records its session to `writer`, as `ks --log` does.
    void RecordTo(std::unique_ptr<TRecordWriter> writer) { FRecord = std::move(writer); }
    // Builds the window (start-up runs now); the driver answers its boxes.
    TKS_MAINFORM *Create();
    // Destroys the window now, as the end of the program does.
    void DestroyForm() { FForm.reset(); }
    // Shows and activates the window, as the desktop does at start.
    void ShowAndActivate();
    // Create, show, and pick the profile «Omri», which leaves the line settings alone: an
    // idle console with the focus in the transmit field.
    TKS_MAINFORM *CreateIdle();
    // Gives the window back its activation after a box closed, as a window manager would.
    void Reactivate();
    // Fills the fields of the next value-entry box in row order and confirms it with OK.
    void ExpectValues(const QByteArrayList &values);
    // Picks the named profile from the list (shown at activation) with Enter.
    void PickProfile(const QByteArray &name);
    // Presses a key on `target` (or the focused widget) and releases it where the focus is.
    void Key(Qt::Key key, QWidget *target = nullptr);
    // Bytes for the console after `afterMs` of silence; returns once they are handled.
    void Receive(const QByteArray &bytes, qint64 afterMs);

    TVirtualDevice *Device(const QByteArray &name = "COM1") const;
    TKS_MAINFORM *Form() const { return FForm.get(); }
    TManualClock *Clock() const { return FClock; }
    TModalDriver &Boxes() { return FBoxes; }
    TVirtualPortRegistry &Registry() { return FRegistry; }
    QString Folder() const { return FFolder.path(); }

    // The pane's lines and the status panels' texts.
    QList<QByteArray> PaneLines() const;
    QByteArray Panel(int index) const;

private:
    TVirtualPortRegistry FRegistry;
    QTemporaryDir FFolder;
    TModalDriver FBoxes;
    TManualClock *FClock = nullptr;
    std::unique_ptr<TRecordWriter> FRecord;
    std::unique_ptr<TKS_MAINFORM> FForm;
};
