#pragma once
// Which device a serial port is, as far as the system tells, so that after an unplug the
// console reopens the same device under whatever name it comes back, and never a stranger
// that took the old name.
//
// A USB adapter is known by its maker's numbers and serial number; one without a serial number
// (many CH340 and PL2303) only by its place on the bus as well. Cheap adapters share a serial
// number (CP2102 modules ship as "0001"): while another present device carries it, the place
// must match too. A multi-port adapter whose ports hang under one interface (mos7840, mxuport,
// io_ti, io_edgeport) tells its ports apart by the usb-serial port number. A link the
// technician named is known by its path; one that leads to a pseudo-terminal only while it is
// the link that was opened or one made anew, never an old link whose number went to the next
// terminal. A pseudo-terminal or a port without a USB parent has nothing that stays: its number
// or name may be handed to anything next.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A link as it was seen: which file it is and where it led. Made anew (socat's pty,link=…,
// udev), it is another inode or was changed at another moment, or leads elsewhere.
struct TLinkStamp {
    quint64 inode = 0;
    qint64 changedNs = 0; // its status change time: a file system may give a new link an old inode
    QByteArray target;    // as written in the link

    bool Known() const { return inode != 0; }
    friend bool operator==(const TLinkStamp &a, const TLinkStamp &b)
    {
        return a.inode == b.inode && a.changedNs == b.changedNs && a.target == b.target;
    }
    friend bool operator!=(const TLinkStamp &a, const TLinkStamp &b) { return !(a == b); }
};

struct TDeviceIdentity {
    enum class TKind { None, Link, UsbSerial, UsbPort };
    TKind kind = TKind::None;
    QByteArray link;  // Link: the path the technician named (a by-id link, a link of their own)
    TLinkStamp stamp; // Link: the link itself, when it was identified
    // USB: the adapter; for a Link, the adapter the link led to, when it led to one.
    QByteArray vendor;     // idVendor, e.g. "0403"
    QByteArray product;    // idProduct
    QByteArray serial;     // the adapter's serial number; empty when it has none
    QByteArray interface;  // bInterfaceNumber of the tty's interface, e.g. "00"
    QByteArray portNumber; // usb-serial's port_number: the port of a multi-port adapter, "0".."3"
    QByteArray usbPort;    // the USB device's sysfs name, its place on the bus ("1-1.2")
    // Another present device carried the same serial number (or, without one, the same model)
    // when this one was identified: only its USB place tells them apart.
    bool twinned = false;
    QByteArray byId, byPath; // its /dev/serial/by-id and by-path links (full paths), when there

    bool Followable() const { return kind != TKind::None; }
    // The same device: Link: the same link path; UsbSerial: the same vendor, product, serial
    // number, interface and port number (any name, any USB port); UsbPort: the same vendor,
    // product, interface, port number and USB port. None is the same as nothing.
    bool SameDevice(const TDeviceIdentity &other) const;
    // The same make of the same port: vendor, product, serial number (empty or not), interface
    // and port number; what twins share.
    bool SameModel(const TDeviceIdentity &other) const;
    // A short text for the technician and the record: "USB 0403:6001 A50285BI",
    // "USB 1a86:7523 az 1-1.2 porton", "USB 0403:6010 if01 FT2XYZ" for an interface past the
    // first, "USB 110a:1410 port2 MX4521" for a port past the first, the link's path; empty
    // for None.
    QByteArray Description() const;
};

// The names a USB adapter gives itself (its manufacturer and product strings), empty where it
// gives none, as most devices without a USB parent do.
struct TAdapterNames {
    QByteArray maker;
    QByteArray model;
};

// Where an awaited device is now.
struct TDeviceLocation {
    QByteArray path; // the path to open; empty while it is not there or cannot be told
    // Not told: a device with the same serial number is there, and its USB place is not the
    // one the awaited device had (or that place is not known).
    bool twinUndecided = false;
    // A link that is not there at all (not even dangling): when it comes back, it was made anew.
    bool linkGone = false;
};

// A device that is there now, by the path that opens it.
struct TPresentDevice {
    QByteArray path;
    TDeviceIdentity identity;
};

// The awaited device among those present: by its identity alone while exactly one present
// device carries its serial number and it had no twin when it was identified; else only the
// one on its old USB place.
TDeviceLocation ChooseDevice(const TDeviceIdentity &awaited, const QList<TPresentDevice> &present);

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
    // Where the device is now: the path to open; empty when it is not there, or when a twin
    // leaves it undecided.
    virtual TDeviceLocation Locate(const TDeviceIdentity &identity) const;
    // The folders whose changes may bring the device back; none for a device that cannot be
    // followed.
    virtual QStringList WatchFolders(const TDeviceIdentity &identity) const;

    // The names of the USB adapter of `port` (a path or a bare name, as for Identify).
    TAdapterNames AdapterNames(const QByteArray &port) const;

private:
    // The sysfs folders of a tty's USB parent: its own device, the interface, the USB device.
    struct TUsbFolders {
        QString device, interface, usb;
    };
    TUsbFolders UsbFolders(const QString &ttyName) const;
    TDeviceIdentity UsbIdentity(const QString &ttyName) const;
    QList<TPresentDevice> PresentDevices() const;
    int Carriers(const TDeviceIdentity &identity, const QList<TPresentDevice> &present) const;
    TDeviceIdentity LinkIdentity(const QByteArray &port, const QString &path) const;
    TDeviceLocation LocateLink(const TDeviceIdentity &identity) const;
    bool PseudoTerminal(const QString &node) const;

    QString FSysRoot;
    QString FDevRoot;
};
