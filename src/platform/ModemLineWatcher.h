#pragma once
// Watches the modem input lines (CTS, DSR, RLSD) of an open serial device. The system tells
// no one when they change, so the watcher asks the driver at a short interval; a device
// without modem control (a pseudo-terminal) is simply not watched.

#include <QObject>
#include <QTimer>

class TComPort;

struct TModemLines {
    bool cts = false;
    bool dsr = false;
    bool rlsd = false;

    friend bool operator==(const TModemLines &a, const TModemLines &b)
    {
        return a.cts == b.cts && a.dsr == b.dsr && a.rlsd == b.rlsd;
    }
    friend bool operator!=(const TModemLines &a, const TModemLines &b) { return !(a == b); }
};

// Raises the port's line events for every line that differs between `reported` and `now`,
// in the order CTS, DSR, RLSD, and makes `reported` equal to `now`.
void ReportModemLineChanges(TComPort &port, TModemLines &reported, const TModemLines &now);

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
