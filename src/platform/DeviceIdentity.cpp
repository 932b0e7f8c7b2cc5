#include "platform/DeviceIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using TKind = TDeviceIdentity::TKind;

// A sysfs attribute's value without the kernel's line end; empty when it cannot be read.
QByteArray ReadAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray value = file.readAll();
    while (value.endsWith('\n'))
        value.chop(1);
    return value;
}

// The nearest folder from `folder` upwards, below `top`, that holds `file`; empty when none.
QString FolderWith(QString folder, const QString &file, const QString &top)
{
    for (; folder.startsWith(top + '/'); folder = QFileInfo(folder).path()) {
        if (QFileInfo::exists(folder + '/' + file))
            return folder;
    }
    return {};
}

// The link in `folder` that leads to `node`, as a full path; empty when there is none.
QByteArray LinkTo(const QString &folder, const QString &node)
{
    const QFileInfoList links = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == node)
            return QFile::encodeName(folder + '/' + link.fileName());
    }
    return {};
}

bool SameInterface(const TDeviceIdentity &one, const TDeviceIdentity &other)
{
    return one.vendor == other.vendor && one.product == other.product &&
           one.interface == other.interface;
}

// Hungarian says "az" before a number read with a vowel first: 1 (egy), 5 (öt), 50-59 (ötven);
// a USB place is read from its bus number.
QByteArray ArticleBefore(const QByteArray &usbPort)
{
    const QByteArray bus = usbPort.left(usbPort.indexOf('-'));
    return bus == "1" || bus.startsWith('5') ? "az" : "a";
}

} // namespace

bool TDeviceIdentity::SameDevice(const TDeviceIdentity &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case TKind::None:
        return false;
    case TKind::Link:
        return link == other.link;
    case TKind::UsbSerial:
        return SameInterface(*this, other) && serial == other.serial;
    case TKind::UsbPort:
        return SameInterface(*this, other) && usbPort == other.usbPort;
    }
    return false;
}

QByteArray TDeviceIdentity::Description() const
{
    if (kind == TKind::None)
        return {};
    if (kind == TKind::Link)
        return link;
    QByteArray text = "USB " + vendor + ':' + product;
    // a multi-port adapter's ports differ only here
    if (interface != "00")
        text += " if" + interface;
    if (kind == TKind::UsbSerial)
        return text + ' ' + serial;
    return text + ' ' + ArticleBefore(usbPort) + ' ' + usbPort + " porton";
}

TDeviceIdentifier::TDeviceIdentifier(const QString &sysRoot, const QString &devRoot)
    : FSysRoot(QDir::cleanPath(sysRoot)), FDevRoot(QDir::cleanPath(devRoot))
{}

TDeviceIdentifier::~TDeviceIdentifier() = default;

TDeviceIdentity TDeviceIdentifier::Identify(const QByteArray &port) const
{
    // A bare name is a device of the machine's list, under devRoot, even where that is a link.
    const bool bare = !port.contains('/');
    const QString path = bare ? FDevRoot + '/' + QFile::decodeName(port) : QFile::decodeName(port);
    const QFileInfo info(path);
    if (!bare && info.isSymLink()) {
        TDeviceIdentity identity;
        identity.kind = TKind::Link;
        identity.link = port;
        return identity;
    }
    const QString node = info.canonicalFilePath();
    if (node.isEmpty())
        return {};
    TDeviceIdentity identity = UsbIdentity(QFileInfo(node).fileName());
    if (identity.Followable()) {
        identity.byId = LinkTo(FDevRoot + "/serial/by-id", node);
        identity.byPath = LinkTo(FDevRoot + "/serial/by-path", node);
    }
    return identity;
}

QByteArray TDeviceIdentifier::Locate(const TDeviceIdentity &identity) const
{
    if (identity.kind == TKind::None)
        return {};
    if (identity.kind == TKind::Link)
        return QFileInfo::exists(QFile::decodeName(identity.link)) ? identity.link : QByteArray();
    const QStringList names =
        QDir(FSysRoot + "/class/tty")
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString node = FDevRoot + '/' + name;
        if (QFileInfo::exists(node) && UsbIdentity(name).SameDevice(identity))
            return QFile::encodeName(node);
    }
    return {};
}

QStringList TDeviceIdentifier::WatchFolders(const TDeviceIdentity &identity) const
{
    if (!identity.Followable())
        return {};
    QStringList folders{FDevRoot, FDevRoot + "/serial/by-id", FDevRoot + "/serial/by-path"};
    if (identity.kind == TKind::Link) {
        const QString own = QFileInfo(QFile::decodeName(identity.link)).absolutePath();
        if (!folders.contains(own))
            folders << own;
    }
    return folders;
}

// The tty's device in sysfs is a USB interface (cdc_acm) or a port folder below one (the
// usb-serial drivers); the USB device is the nearest folder above the interface with idVendor
// (further up are the hubs, which have one too).
TDeviceIdentity TDeviceIdentifier::UsbIdentity(const QString &ttyName) const
{
    const QString top = QFileInfo(FSysRoot).canonicalFilePath();
    const QString device =
        QFileInfo(FSysRoot + "/class/tty/" + ttyName + "/device").canonicalFilePath();
    if (top.isEmpty() || device.isEmpty())
        return {};
    const QString interfaceFolder = FolderWith(device, "bInterfaceNumber", top);
    if (interfaceFolder.isEmpty())
        return {};
    const QString usbFolder = FolderWith(QFileInfo(interfaceFolder).path(), "idVendor", top);
    if (usbFolder.isEmpty())
        return {};
    TDeviceIdentity identity;
    identity.vendor = ReadAttribute(usbFolder + "/idVendor");
    identity.product = ReadAttribute(usbFolder + "/idProduct");
    identity.serial = ReadAttribute(usbFolder + "/serial");
    identity.interface = ReadAttribute(interfaceFolder + "/bInterfaceNumber");
    identity.usbPort = QFile::encodeName(QFileInfo(usbFolder).fileName());
    if (identity.vendor.isEmpty() || identity.product.isEmpty() || identity.interface.isEmpty())
        return {};
    identity.kind = identity.serial.isEmpty() ? TKind::UsbPort : TKind::UsbSerial;
    return identity;
}

// The USB device above the tty, found as UsbIdentity finds it; its string descriptors as the
// kernel read them at plug-in.
TAdapterNames TDeviceIdentifier::AdapterNames(const QByteArray &port) const
{
    const QString path =
        port.contains('/') ? QFile::decodeName(port) : FDevRoot + '/' + QFile::decodeName(port);
    const QString node = QFileInfo(path).canonicalFilePath();
    const QString top = QFileInfo(FSysRoot).canonicalFilePath();
    if (node.isEmpty() || top.isEmpty())
        return {};
    const QString device =
        QFileInfo(FSysRoot + "/class/tty/" + QFileInfo(node).fileName() + "/device")
            .canonicalFilePath();
    const QString interfaceFolder =
        device.isEmpty() ? QString() : FolderWith(device, "bInterfaceNumber", top);
    const QString usbFolder = interfaceFolder.isEmpty()
                                  ? QString()
                                  : FolderWith(QFileInfo(interfaceFolder).path(), "idVendor", top);
    if (usbFolder.isEmpty())
        return {};
    return {ReadAttribute(usbFolder + "/manufacturer"), ReadAttribute(usbFolder + "/product")};
}
