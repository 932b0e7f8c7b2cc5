#include "platform/DeviceIdentity.h"

#include "platform/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
           one.interface == other.interface && one.portNumber == other.portNumber;
}

// The link at `path` as it is now; nothing known when it is no link.
TLinkStamp StampOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return {};
    TLinkStamp stamp;
    stamp.inode = info.st_ino;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
    stamp.target = length > 0 ? target.left(length) : QByteArray();
    return stamp;
}

bool PseudoTerminalNode(const QString &node)
{
    struct stat info {};
    return ::stat(QFile::encodeName(node).constData(), &info) == 0 && S_ISCHR(info.st_mode) &&
           PseudoTerminalDevice(info.st_rdev);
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

bool TDeviceIdentity::SameModel(const TDeviceIdentity &other) const
{
    return !vendor.isEmpty() && SameInterface(*this, other) && serial == other.serial;
}

QByteArray TDeviceIdentity::Description() const
{
    if (kind == TKind::None)
        return {};
    if (kind == TKind::Link)
        return link;
    QByteArray text = "USB " + vendor + ':' + product;
    // a multi-port adapter's ports differ only here: by interface (FT2232), or by port under
    // one interface (mos7840, mxuport)
    if (interface != "00")
        text += " if" + interface;
    if (portNumber.toInt() > 0)
        text += " port" + portNumber;
    if (kind == TKind::UsbSerial)
        return text + ' ' + serial;
    return text + ' ' + ArticleBefore(usbPort) + ' ' + usbPort + " porton";
}

TDeviceLocation ChooseDevice(const TDeviceIdentity &awaited, const QList<TPresentDevice> &present)
{
    QList<TPresentDevice> carriers;
    for (const TPresentDevice &device : present) {
        if (device.identity.SameDevice(awaited))
            carriers << device;
    }
    if (carriers.isEmpty())
        return {};
    if (awaited.kind != TKind::UsbSerial || (!awaited.twinned && carriers.size() == 1))
        return {carriers.constFirst().path, false};
    for (const TPresentDevice &device : std::as_const(carriers)) {
        if (!awaited.usbPort.isEmpty() && device.identity.usbPort == awaited.usbPort)
            return {device.path, false};
    }
    return {{}, true};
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
    if (!bare && info.isSymLink())
        return LinkIdentity(port, path);
    const QString node = info.canonicalFilePath();
    if (node.isEmpty())
        return {};
    TDeviceIdentity identity = UsbIdentity(QFileInfo(node).fileName());
    if (identity.Followable()) {
        identity.twinned = Carriers(identity, PresentDevices()) > 1;
        identity.byId = LinkTo(FDevRoot + "/serial/by-id", node);
        identity.byPath = LinkTo(FDevRoot + "/serial/by-path", node);
    }
    return identity;
}

// The link itself, and the adapter it leads to now, if any: a by-id link of twins leads to
// either of them (udev keeps one link for both).
TDeviceIdentity TDeviceIdentifier::LinkIdentity(const QByteArray &port, const QString &path) const
{
    TDeviceIdentity identity;
    const QString node = QFileInfo(path).canonicalFilePath();
    if (!node.isEmpty()) {
        identity = UsbIdentity(QFileInfo(node).fileName());
        if (identity.Followable())
            identity.twinned = Carriers(identity, PresentDevices()) > 1;
    }
    identity.kind = TKind::Link;
    identity.link = port;
    identity.stamp = StampOf(path);
    return identity;
}

TDeviceLocation TDeviceIdentifier::Locate(const TDeviceIdentity &identity) const
{
    switch (identity.kind) {
    case TKind::None:
        return {};
    case TKind::Link:
        return LocateLink(identity);
    case TKind::UsbSerial:
    case TKind::UsbPort:
        break;
    }
    return ChooseDevice(identity, PresentDevices());
}

// A link is followed wherever it points, with two exceptions: an unchanged link to a
// pseudo-terminal leads to whoever got that number next; and a link that now leads to a twin
// of its adapter (same serial number, another USB place) does not tell which one it is.
TDeviceLocation TDeviceIdentifier::LocateLink(const TDeviceIdentity &identity) const
{
    const QString path = QFile::decodeName(identity.link);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {{}, false, true};
    const QString node = info.canonicalFilePath();
    if (node.isEmpty())
        return {};
    if (PseudoTerminal(node) && identity.stamp.Known() && StampOf(path) == identity.stamp)
        return {};
    const TDeviceIdentity now = UsbIdentity(QFileInfo(node).fileName());
    if (now.SameModel(identity) && now.usbPort != identity.usbPort &&
        (identity.twinned || Carriers(identity, PresentDevices()) > 1))
        return {{}, true};
    return {identity.link, false};
}

bool TDeviceIdentifier::PseudoTerminal(const QString &node) const
{
    const QString ptsFolder = QFileInfo(FDevRoot + "/pts").canonicalFilePath();
    return (!ptsFolder.isEmpty() && node.startsWith(ptsFolder + '/')) || PseudoTerminalNode(node);
}

// The USB serial ports there now (their nodes made), by their paths under devRoot.
QList<TPresentDevice> TDeviceIdentifier::PresentDevices() const
{
    QList<TPresentDevice> present;
    const QStringList names =
        QDir(FSysRoot + "/class/tty")
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString node = FDevRoot + '/' + name;
        if (!QFileInfo::exists(node))
            continue;
        const TDeviceIdentity identity = UsbIdentity(name);
        if (identity.Followable())
            present << TPresentDevice{QFile::encodeName(node), identity};
    }
    return present;
}

// How many present devices are of the same make as `identity`, it included.
int TDeviceIdentifier::Carriers(const TDeviceIdentity &identity,
                                const QList<TPresentDevice> &present) const
{
    return int(std::count_if(present.begin(), present.end(), [&](const TPresentDevice &device) {
        return device.identity.SameModel(identity);
    }));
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
// (further up are the hubs, which have one too). None of them where the tty has no USB parent.
TDeviceIdentifier::TUsbFolders TDeviceIdentifier::UsbFolders(const QString &ttyName) const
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
    return {device, interfaceFolder, usbFolder};
}

TDeviceIdentity TDeviceIdentifier::UsbIdentity(const QString &ttyName) const
{
    const auto [device, interfaceFolder, usbFolder] = UsbFolders(ttyName);
    if (usbFolder.isEmpty())
        return {};
    TDeviceIdentity identity;
    identity.vendor = ReadAttribute(usbFolder + "/idVendor");
    identity.product = ReadAttribute(usbFolder + "/idProduct");
    identity.serial = ReadAttribute(usbFolder + "/serial");
    identity.interface = ReadAttribute(interfaceFolder + "/bInterfaceNumber");
    // the usb-serial port's own folder has it; cdc_acm's tty hangs on the interface, without
    identity.portNumber = ReadAttribute(device + "/port_number");
    identity.usbPort = QFile::encodeName(QFileInfo(usbFolder).fileName());
    if (identity.vendor.isEmpty() || identity.product.isEmpty() || identity.interface.isEmpty())
        return {};
    identity.kind = identity.serial.isEmpty() ? TKind::UsbPort : TKind::UsbSerial;
    return identity;
}

// The USB device above the tty; its string descriptors as the kernel read them at plug-in.
TAdapterNames TDeviceIdentifier::AdapterNames(const QByteArray &port) const
{
    const QString path =
        port.contains('/') ? QFile::decodeName(port) : FDevRoot + '/' + QFile::decodeName(port);
    const QString node = QFileInfo(path).canonicalFilePath();
    if (node.isEmpty())
        return {};
    const QString usbFolder = UsbFolders(QFileInfo(node).fileName()).usb;
    if (usbFolder.isEmpty())
        return {};
    return {ReadAttribute(usbFolder + "/manufacturer"), ReadAttribute(usbFolder + "/product")};
}
