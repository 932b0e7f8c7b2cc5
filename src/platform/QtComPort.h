#pragma once
// The serial port object on Qt SerialPort, for real devices and pseudo-terminals.
//
// Pseudo-terminals carry bytes but have no UART: the kernel keeps them at 8 data bits without
// parity. So that any scale profile can be tried through a virtual port, on a pseudo-terminal
// only the baud rate and the stop bits reach the device; parity, data bits and 1.5 stop bits
// are held by the object and not applied, without an error. Real devices get every setting,
// and one they refuse throws ESerialError.

#include "platform/ComPort.h"
#include "platform/DeviceIdentity.h"
#include "platform/ModemLineWatcher.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <memory>

class TDeviceWatch;
class TPortClaim;

// The device file of a port's name: the machine's port list names devices under /dev by their
// file name ("ttyS0"); a name with a directory in it is a path, a relative one from the current
// directory ("./ttyV0").
QByteArray DevicePath(const QByteArray &port);

class TQtComPort : public TComPort {
    Q_OBJECT
public:
    // `ports`, when not empty, replaces the machine's port list (device paths such as those of
    // pseudo-terminals or socat links).
    explicit TQtComPort(const QList<QByteArray> &ports = {}, QObject *parent = nullptr);
    ~TQtComPort() override;

    QList<QByteArray> ListPorts() override;
    bool Present(const QByteArray &port) const override;
    TDeviceIdentity Identify(const QByteArray &port) const override;
    TDeviceLocation Locate(const TDeviceIdentity &identity) const override;
    void WatchDevices(const TDeviceIdentity &identity) override;
    void StopWatchingDevices() override;
    // Where identities are read (tests give a tree of their own).
    void SetIdentifier(std::unique_ptr<TDeviceIdentifier> identifier);
    void Open() override;
    bool Connected() const override;
    int Write(const QByteArray &data) override;
    bool Drain() override;
    int LineMs(qsizetype count) const override;

    // Whether the open device is a pseudo-terminal (see above).
    bool PseudoTerminal() const { return FPseudoTerminal; }

protected:
    void ApplySettings() override;
    void CloseDevice() override;
    qint64 BytesWaiting() const override;
    QByteArray ReadWaiting(int count) override;
    TModemLines ModemLines() const override;

private:
    ESerialError OpenError(const QByteArray &message) const;
    void Configure();
    void ApplyLineFormat();
    void KeepBytesWithLineErrors();
    void Claim();
    void Require(bool done, const QByteArray &what);
    QByteArray Failure(const QByteArray &what) const;
    void OnError(QSerialPort::SerialPortError error);
    void ReleaseBrokenLine();
    int WriteAndWait(const QByteArray &data);
    void WaitWritten(const QDeadlineTimer &until);
    qint64 OutputQueued() const;
    void StopWatching();

    QList<QByteArray> FPorts;
    std::unique_ptr<TDeviceIdentifier> FIdentifier;
    std::unique_ptr<TPortClaim> FClaim;   // while the device is this program's
    TDeviceWatch *FDeviceWatch = nullptr; // child
    QSerialPort FSerial;
    TModemLineWatcher *FWatcher = nullptr; // child; released late, it may be signalling
    bool FPseudoTerminal = false;
    // The line broke: calls of the port stop at once, and the device is released on the
    // next turn of the event loop.
    bool FBroken = false;
    QByteArray FFailure;
    bool FReleaseAfterWrite = false;
};
