#pragma once
// Watches the modem input lines (CTS, DSR, RLSD) of an open serial device. The system tells
// no one when they change, so the watcher asks the driver at a short interval; a device
// without modem control (a pseudo-terminal) is simply not watched.

#include "platform/ComPort.h"

#include <QObject>
#include <QTimer>

class TModemLineWatcher : public QObject {
    Q_OBJECT
public:
    // `descriptor` stays owned by the caller and must outlive the watcher.
    explicit TModemLineWatcher(int descriptor, QObject *parent = nullptr);

    // False for a device that has no modem control; it is then never asked again.
    bool Supported() const { return FSupported; }
    TModemLines Lines() const { return FLines; }
    // No more questions to the device; for a descriptor about to be closed.
    void Stop() { FTimer.stop(); }

signals:
    void Changed();

private:
    bool Query(TModemLines &lines) const;
    void Poll();

    int FDescriptor;
    bool FSupported = false;
    TModemLines FLines;
    QTimer FTimer;
};
