#pragma once
// Which device a serial port is, as far as the system tells, so that after an unplug the
// console reopens the same device under whatever name it comes back, and never a stranger
// that took the old name.
//
// A USB adapter is known by its maker's numbers and serial number; one without a serial number
// (many CH340 and PL2303) only by its place on the bus as well. A link the technician named is
// known by its path. A pseudo-terminal or a port without a USB parent has nothing that stays:
// its number or name may be handed to anything next.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TDeviceIdentity {
    enum class TKind { None, Link, UsbSerial, UsbPort };
    TKind kind = TKind::None;
    QByteArray link;      // Link: the path the technician named (a by-id link, a link of their own)
    QByteArray vendor;    // USB: idVendor, e.g. "0403"
    QByteArray product;   // USB: idProduct
    QByteArray serial;    // USB: the adapter's serial number; empty when it has none
    QByteArray interface; // USB: bInterfaceNumber of the tty's interface, e.g. "00"
    QByteArray usbPort;   // USB: the USB device's sysfs name, its place on the bus ("1-1.2")
    QByteArray byId, byPath; // its /dev/serial/by-id and by-path links (full paths), when there

    bool Followable() const { return kind != TKind::None; }
    // The same device: Link: the same link path; UsbSerial: the same vendor, product, serial
    // number and interface (any name, any USB port); UsbPort: the same vendor, product,
    // interface and USB port. None is the same as nothing.
    bool SameDevice(const TDeviceIdentity &other) const;
    // A short text for the technician and the record: "USB 0403:6001 A50285BI",
    // "USB 1a86:7523 az 1-1.2 porton", "USB 0403:6010 if01 FT2XYZ" for an interface past the
    // first, the link's path; empty for None.
    QByteArray Description() const;
};

// The names a USB adapter gives itself (its manufacturer and product strings), empty where it
// gives none, as most devices without a USB parent do.
struct TAdapterNames {
    QByteArray maker;
    QByteArray model;
};

// Reads identities from sysfs and finds their devices again. Virtual so that tests of its
// users can replace it.
class TDeviceIdentifier {
public:
    explicit TDeviceIdentifier(const QString &sysRoot = "/sys", const QString &devRoot = "/dev");
    virtual ~TDeviceIdentifier();

    // The identity of the device at `port` now: a path as the technician gave it
    // ("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_...-if00-port0", "/tmp/scale", "/dev/pts/3")
    // or a bare device name from the machine's list ("ttyUSB0", under devRoot).
    virtual TDeviceIdentity Identify(const QByteArray &port) const;
    // Where the device is now: the path to open; empty when it is not there.
    virtual QByteArray Locate(const TDeviceIdentity &identity) const;
    // The folders whose changes may bring the device back; none for a device that cannot be
    // followed.
    virtual QStringList WatchFolders(const TDeviceIdentity &identity) const;

    // The names of the USB adapter of `port` (a path or a bare name, as for Identify).
    TAdapterNames AdapterNames(const QByteArray &port) const;

private:
    TDeviceIdentity UsbIdentity(const QString &ttyName) const;

    QString FSysRoot;
    QString FDevRoot;
};
