// Which device a port is, read from a small fake sysfs and /dev laid out as the kernel and udev
// lay them out, and the same device found again after it comes back, and no other: not a twin
// that carries its serial number, not another port of the same multi-port adapter, not the next
// terminal behind an old link.

#include "platform/DeviceIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

using TKind = TDeviceIdentity::TKind;

// The usb-serial drivers (ftdi_sio, ch341, pl2303) make ttyUSBn below a port folder of the
// interface; cdc_acm makes ttyACMn on the interface itself.
enum class TDriver { UsbSerial, Acm };

// An adapter's USB attributes as the fixture writes them to sysfs. An empty serial means that no
// serial file is written, so the device can be told only by its place on the bus.
struct TAdapter {
    QByteArray vendor, product, serial;
    TDriver driver = TDriver::UsbSerial;
};

// These two differ in nothing but the serial number, so a match by vendor and product alone would
// take one for the other.
const TAdapter Ftdi{"0403", "6001", "A50285BI"};
const TAdapter OtherFtdi{"0403", "6001", "AB0LQX2K"};
const TAdapter Ch340{"1a86", "7523", ""};
const TAdapter Pl2303{"067b", "2303", ""};
// One USB device with two interfaces. Both of its ttys share vendor, product, serial number and
// USB port, and only the interface tells them apart.
const TAdapter DualFtdi{"0403", "6010", "FT2XYZ"};
const TAdapter Arduino{"2341", "0043", "75830333", TDriver::Acm};
// CP2102 modules ship with one serial number for all.
const TAdapter Cp2102{"10c4", "ea60", "0001"};
// A 4-port adapter whose ports hang under one interface (mxuport).
const TAdapter Uport{"110a", "1410", "MX4521"};

// One tty of an adapter that is plugged in.
struct TPlug {
    TAdapter adapter;
    QByteArray usbPort;         // "1-1.2": port 2 of the hub on port 1 of bus 1
    // Two hexadecimal digits, as bInterfaceNumber holds them. InterfaceFolder() turns them into
    // the number used in the folder name.
    QByteArray interface;       // "00"
    QByteArray tty;             // the name the kernel gave it
    bool node = true;           // whether its /dev node is made yet
    QByteArray portNumber = {}; // usb-serial's port_number; none written when empty
};
using TPlugs = QList<TPlug>;

// A sysfs and a /dev in a temporary folder. Every fixture also has what every machine has: a
// kernel serial port without USB parent, a virtual console, a pseudo-terminal.
class TFakeSystem {
public:
    // A new fixture starts with no adapter plugged but with the base ttys in place, the same state
    // that Clear() brings back later.
    TFakeSystem() { Clear(); }

    QString Root() const { return FDir.path(); }
    QString Sys() const { return FDir.filePath("sys"); }
    QString Dev() const { return FDir.filePath("dev"); }
    // "@" at the start stands for the fixture's root.
    QByteArray Path(QByteArray text) const
    {
        // Text without "@" passes unchanged, so bare names, descriptions and empty values can go
        // through here too. "@/dev/ttyUSB0" becomes the temporary folder's path followed by
        // "/dev/ttyUSB0".
        return text.startsWith('@') ? QFile::encodeName(Root()) + text.mid(1) : text;
    }

    // Everything unplugged.
    void Clear()
    {
        // Only the two trees go, the temporary folder stays. A TDeviceIdentifier built on Sys()
        // and Dev() before the unplug therefore still has valid paths after it.
        QDir(Sys()).removeRecursively();
        QDir(Dev()).removeRecursively();
        QDir().mkpath(Sys() + "/class/tty");
        QDir().mkpath(Dev() + "/pts");
        QDir().mkpath(Dev() + "/serial/by-id");
        QDir().mkpath(Dev() + "/serial/by-path");
        // The device link is resolved from inside the ttyS0 folder: three steps up lead to pnp0,
        // then down to 00:00, which has no idVendor anywhere above it.
        AddTty("ttyS0", Sys() + "/devices/pnp0/00:00/tty/ttyS0", "../../../00:00");
        // A virtual console has no hardware behind it, so its class entry gets no device link at
        // all.
        AddTty("tty0", Sys() + "/devices/virtual/tty/tty0", {});
        // An ordinary empty file stands for the terminal's node, since real device nodes can't be
        // made without privileges.
        Write(Dev() + "/pts/3", {});
    }

    // The order matters when two plugs share a by-id name: QFile::link does not replace an
    // existing link, so the adapter listed first keeps it.
    void Plug(const TPlugs &plugs)
    {
        for (const TPlug &plug : plugs)
            Plug(plug);
    }

    void Plug(const TPlug &plug)
    {
        // From the root hub down to the device. For "1-1.2" that is usb1, then 1-1, then 1-1.2,
        // and each of them gets attributes of its own.
        const QStringList chain = UsbChain(plug);
        // The root hub carries a serial number as well, so a search that climbs past the adapter
        // would find a plausible but wrong device.
        Attributes(chain.constFirst(), "1d6b", "0002", "0000:00:14.0");
        // The hubs between the two ends. A device plugged straight into the root hub, such as
        // "2-1", has a chain of two folders, so the length here is 0 and nothing is written.
        for (const QString &hub : chain.mid(1, chain.size() - 2))
            Attributes(hub, "05e3", "0608", {});
        Attributes(chain.constLast(), plug.adapter.vendor, plug.adapter.product,
                   plug.adapter.serial);
        const QString interface = InterfaceFolder(plug);
        QDir().mkpath(interface);
        // Sysfs values end in a newline, which the reader has to strip before comparing or showing
        // them.
        Write(interface + "/bInterfaceNumber", plug.interface + '\n');
        const QString tty = QString::fromLatin1(plug.tty);
        // The two drivers differ in depth: the device link of an ACM tty leads to the interface,
        // that of a usb-serial tty to the port folder one level below it. Both have to lead up to
        // the same interface and USB device.
        if (plug.adapter.driver == TDriver::Acm)
            AddTty(tty, interface + "/tty/" + tty, "../../../" + QFileInfo(interface).fileName());
        else
            AddTty(tty, interface + '/' + tty + "/tty/" + tty, "../../../" + tty);
        // The file goes into the port folder that AddTty() has just made as a parent of the tty's
        // folder, so this can't come earlier.
        if (!plug.portNumber.isEmpty())
            Write(interface + '/' + tty + "/port_number", plug.portNumber + '\n');
        // Sysfs is complete by now but udev has not acted: neither the node nor its by-id and
        // by-path links exist.
        if (!plug.node)
            return;
        Write(Dev() + '/' + tty, {});
        // Relative to the link's own folder: two steps up from serial/by-id is /dev. A twin with
        // the same by-id name fails to make its link here, and the first one stays.
        QFile::link("../../" + tty, Dev() + "/serial/by-id/" + ByIdName(plug));
        QFile::link("../../" + tty, Dev() + "/serial/by-path/" + ByPathName(plug));
    }

    // The USB device's folder, below the hubs of its place on the bus.
    QString UsbFolder(const TPlug &plug) const { return UsbChain(plug).constLast(); }

    // The folders from the bus's root hub down to the USB device: every hub has an idVendor too.
    QStringList UsbChain(const TPlug &plug) const
    {
        const QString place = QString::fromLatin1(plug.usbPort);
        const QString bus = place.section('-', 0, 0);
        QStringList chain{Sys() + "/devices/pci0000:00/0000:00:14.0/usb" + bus};
        const QStringList ports = place.section('-', 1).split('.');
        // Each turn joins one more port number to the name: for "1-1.2" the first gives "1-1" and
        // the second "1-1.2", nested in the folder before it.
        for (int hops = 1; hops <= ports.size(); ++hops)
            chain << chain.constLast() + '/' + bus + '-' + ports.mid(0, hops).join('.');
        return chain;
    }

    QString InterfaceFolder(const TPlug &plug) const
    {
        // The attribute is hexadecimal while the folder name is decimal, so interface "01" of
        // "1-4" gives "1-4:1.1" and "0a" would give ":1.10".
        return UsbFolder(plug) + '/' + QString::fromLatin1(plug.usbPort) + ":1." +
               QString::number(plug.interface.toInt(nullptr, 16));
    }

    // The class entry of the tty, the way the kernel links it, and its device link.
    void AddTty(const QString &name, const QString &folder, const QString &device)
    {
        QDir().mkpath(folder);
        // The link text is relative to class/tty, as in "../../devices/…". The real location, and
        // with it the USB parents, shows only once the link is resolved.
        QFile::link(QDir(Sys() + "/class/tty").relativeFilePath(folder),
                    Sys() + "/class/tty/" + name);
        if (!device.isEmpty())
            QFile::link(device, folder + "/device");
    }

    static QString ByIdName(const TPlug &plug)
    {
        const TAdapter &adapter = plug.adapter;
        // Without a serial number the USB port goes into the name, which keeps two such adapters
        // apart. Adapters that share a serial number get one and the same name, and the twin tests
        // rely on that.
        const QByteArray which = adapter.serial.isEmpty() ? plug.usbPort : adapter.serial;
        return QString::fromLatin1("usb-" + adapter.vendor + '_' + adapter.product + '_' + which +
                                   "-if" + plug.interface + "-port" + PortNumber(plug));
    }

    static QString ByPathName(const TPlug &plug)
    {
        // The bus number is dropped: "1-1.2" gives "usb-0:1.2:1.0-port0" for interface 00. Devices
        // on the same port of two buses would therefore share a name.
        return QString::fromLatin1(
            "pci-0000:00:14.0-usb-0:" + plug.usbPort.mid(plug.usbPort.indexOf('-') + 1) + ":1." +
            QByteArray::number(plug.interface.toInt(nullptr, 16)) + "-port" + PortNumber(plug));
    }

    static QByteArray PortNumber(const TPlug &plug)
    {
        // The links name port 0 even when the driver gives no port_number, so an adapter with one
        // port and the first port of a larger one look alike here.
        return plug.portNumber.isEmpty() ? QByteArray("0") : plug.portNumber;
    }

    static void Write(const QString &path, const QByteArray &content)
    {
        // The parent folder has to exist already. Existing content is replaced, which the spoiling
        // rows use to empty an attribute.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

private:
    // A missing serial number leaves no file behind, rather than an empty one.
    static void Attributes(const QString &folder, const QByteArray &vendor,
                           const QByteArray &product, const QByteArray &serial)
    {
        QDir().mkpath(folder);
        Write(folder + "/idVendor", vendor + '\n');
        Write(folder + "/idProduct", product + '\n');
        if (!serial.isEmpty())
            Write(folder + "/serial", serial + '\n');
    }

    // Removed together with its content when the fixture goes out of scope. Each data row builds
    // its own system, so no row sees what another left.
    QTemporaryDir FDir;
};

// An identity built by hand, for comparisons that need no file system. The product is the same in
// all of them, and portNumber and twinned keep their defaults unless the caller sets them.
TDeviceIdentity Identity(TKind kind, const QByteArray &link, const QByteArray &vendor,
                         const QByteArray &serial, const QByteArray &interface,
                         const QByteArray &usbPort)
{
    TDeviceIdentity identity;
    identity.kind = kind;
    identity.link = link;
    identity.vendor = vendor;
    identity.product = "6001";
    identity.serial = serial;
    identity.interface = interface;
    identity.usbPort = usbPort;
    return identity;
}

// Spoils the sysfs of the plugged adapter.
using TSpoil = void (*)(const TFakeSystem &system, const TPlug &plug);

} // namespace

// QtTest keeps column values in QVariant, which has to know these types. TSpoil is a plain
// function pointer, so the lambdas stored in it can't capture anything and get the system and the
// plug as arguments.
Q_DECLARE_METATYPE(TPlugs)
Q_DECLARE_METATYPE(TDeviceIdentity::TKind)
Q_DECLARE_METATYPE(TSpoil)
Q_DECLARE_METATYPE(TDeviceIdentity)

class TestDeviceIdentity : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs the slots by name: the one ending in _data fills the table, and its partner
    // then runs once for each row.
    void identifiesThePort_data();
    void identifiesThePort();
    void spoiledSysfsIsNone_data();
    void spoiledSysfsIsNone();
    void findsTheSameDeviceOnly_data();
    void findsTheSameDeviceOnly();
    void twinsNeedTheirPlace_data();
    void twinsNeedTheirPlace();
    void followsALink();
    void linkToAPseudoTerminal_data();
    void linkToAPseudoTerminal();
    void sameDevice_data();
    void sameDevice();
    void watchFolders_data();
    void watchFolders();
};

void TestDeviceIdentity::identifiesThePort_data()
{
    QTest::addColumn<TPlugs>("plugs");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<TKind>("kind");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("usbPort");
    QTest::addColumn<QByteArray>("byId");
    QTest::addColumn<QByteArray>("byPath");

    const TPlug ftdi{Ftdi, "1-1.2", "00", "ttyUSB0"};
    const TPlug other{Pl2303, "1-1.3", "00", "ttyUSB1"};
    // The other adapter is plugged first, so taking the first tty found would give the wrong
    // device.
    QTest::newRow("serial number")
        << TPlugs{other, ftdi} << QByteArray("@/dev/ttyUSB0") << TKind::UsbSerial
        << QByteArray("USB 0403:6001 A50285BI") << QByteArray("1-1.2")
        << QByteArray("@/dev/serial/by-id/usb-0403_6001_A50285BI-if00-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0");
    // A name without a folder is looked up in the given /dev and has to give the same identity as
    // the full path above.
    QTest::newRow("bare name from the port list")
        << TPlugs{ftdi} << QByteArray("ttyUSB0") << TKind::UsbSerial
        << QByteArray("USB 0403:6001 A50285BI") << QByteArray("1-1.2")
        << QByteArray("@/dev/serial/by-id/usb-0403_6001_A50285BI-if00-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0");
    QTest::newRow("cdc_acm on the interface")
        << TPlugs{{Arduino, "2-1", "00", "ttyACM0"}} << QByteArray("@/dev/ttyACM0")
        << TKind::UsbSerial << QByteArray("USB 2341:0043 75830333") << QByteArray("2-1")
        << QByteArray("@/dev/serial/by-id/usb-2341_0043_75830333-if00-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
    // With no serial number the kind becomes UsbPort, and the description names the USB port
    // instead. The article in front of it follows how the number is spoken: "az" before 1, but "a"
    // before 3 in the next row.
    QTest::newRow("no serial number")
        << TPlugs{ftdi, {Ch340, "1-1.4", "00", "ttyUSB1"}} << QByteArray("@/dev/ttyUSB1")
        << TKind::UsbPort << QByteArray("USB 1a86:7523 az 1-1.4 porton") << QByteArray("1-1.4")
        << QByteArray("@/dev/serial/by-id/usb-1a86_7523_1-1.4-if00-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0-port0");
    QTest::newRow("no serial number, bus 3")
        << TPlugs{{Ch340, "3-2", "00", "ttyUSB0"}} << QByteArray("@/dev/ttyUSB0") << TKind::UsbPort
        << QByteArray("USB 1a86:7523 a 3-2 porton") << QByteArray("3-2")
        << QByteArray("@/dev/serial/by-id/usb-1a86_7523_3-2-if00-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    // The description names the interface only when it is not the first: "if01" here, nothing for
    // interface 00 in the rows above.
    QTest::newRow("second interface")
        << TPlugs{{DualFtdi, "1-4", "00", "ttyUSB0"}, {DualFtdi, "1-4", "01", "ttyUSB1"}}
        << QByteArray("@/dev/ttyUSB1") << TKind::UsbSerial
        << QByteArray("USB 0403:6010 if01 FT2XYZ") << QByteArray("1-4")
        << QByteArray("@/dev/serial/by-id/usb-0403_6010_FT2XYZ-if01-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:4:1.1-port0");
    // The four ttys agree in serial number, USB port and interface, so port_number alone tells
    // them apart. It counts from 0, which makes the third port "port2".
    QTest::newRow("third port of a 4-port adapter on one interface")
        << TPlugs{{Uport, "1-3", "00", "ttyUSB0", true, "0"},
                  {Uport, "1-3", "00", "ttyUSB1", true, "1"},
                  {Uport, "1-3", "00", "ttyUSB2", true, "2"},
                  {Uport, "1-3", "00", "ttyUSB3", true, "3"}}
        << QByteArray("@/dev/ttyUSB2") << TKind::UsbSerial
        << QByteArray("USB 110a:1410 port2 MX4521") << QByteArray("1-3")
        << QByteArray("@/dev/serial/by-id/usb-110a_1410_MX4521-if00-port2")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port2");
    // Port 0 is left out of the description, just as interface 00 is.
    QTest::newRow("first port of a 4-port adapter")
        << TPlugs{{Uport, "1-3", "00", "ttyUSB0", true, "0"},
                  {Uport, "1-3", "00", "ttyUSB1", true, "1"}}
        << QByteArray("@/dev/ttyUSB0") << TKind::UsbSerial << QByteArray("USB 110a:1410 MX4521")
        << QByteArray("1-3") << QByteArray("@/dev/serial/by-id/usb-110a_1410_MX4521-if00-port0")
        << QByteArray("@/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0");
    // the link names the device; the adapter behind it is noted too, for its twins
    QTest::newRow("by-id link")
        << TPlugs{ftdi} << QByteArray("@/dev/serial/by-id/usb-0403_6001_A50285BI-if00-port0")
        << TKind::Link << QByteArray("@/dev/serial/by-id/usb-0403_6001_A50285BI-if00-port0")
        << QByteArray("1-1.2") << QByteArray() << QByteArray();
    // The node exists but has no class entry in the fixture's sysfs, so there is nothing to
    // identify it by.
    QTest::newRow("pseudo-terminal")
        << TPlugs{ftdi} << QByteArray("@/dev/pts/3") << TKind::None << QByteArray() << QByteArray()
        << QByteArray() << QByteArray();
    QTest::newRow("no USB parent") << TPlugs{ftdi} << QByteArray("@/dev/ttyS0") << TKind::None
                                   << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // The class entry exists but has no device link. The test makes the /dev node itself, so a
    // missing node is not what gives None here.
    QTest::newRow("virtual console")
        << TPlugs{} << QByteArray("tty0") << TKind::None << QByteArray() << QByteArray()
        << QByteArray() << QByteArray();
    QTest::newRow("no such node") << TPlugs{ftdi} << QByteArray("@/dev/ttyUSB7") << TKind::None
                                  << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // Sysfs already knows the adapter completely, yet without a node there is nothing to open, so
    // the answer is still None.
    QTest::newRow("node not made yet")
        << TPlugs{{Ftdi, "1-1.2", "00", "ttyUSB0", false}} << QByteArray("@/dev/ttyUSB0")
        << TKind::None << QByteArray() << QByteArray() << QByteArray() << QByteArray();
}

void TestDeviceIdentity::identifiesThePort()
{
    QFETCH(TPlugs, plugs);
    QFETCH(QByteArray, port);
    QFETCH(TKind, kind);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, byId);
    QFETCH(QByteArray, byPath);
    TFakeSystem system;
    system.Plug(plugs);
    // Clear() makes tty0 in sysfs only. With the node added, the virtual console has to be refused
    // for what sysfs says about it.
    TFakeSystem::Write(system.Dev() + "/tty0", {});

    const TDeviceIdentity identity =
        TDeviceIdentifier(system.Sys(), system.Dev()).Identify(system.Path(port));
    QCOMPARE(identity.kind, kind);
    // Each kind but None can be looked for again after an unplug.
    QCOMPARE(identity.Followable(), kind != TKind::None);
    // The link is kept as it was given, not resolved to the node behind it.
    QCOMPARE(identity.link, kind == TKind::Link ? system.Path(port) : QByteArray());
    // For a link the description is its path, which starts with "@" in the table. The other
    // descriptions pass through Path() unchanged.
    QCOMPARE(identity.Description(), system.Path(description));
    QTEST(identity.usbPort, "usbPort");
    QCOMPARE(identity.byId, system.Path(byId));
    QCOMPARE(identity.byPath, system.Path(byPath));
}

void TestDeviceIdentity::spoiledSysfsIsNone_data()
{
    QTest::addColumn<TSpoil>("spoil");

    QTest::newRow("no sysfs") << TSpoil(
        [](const TFakeSystem &system, const TPlug &) { QDir(system.Sys()).removeRecursively(); });
    QTest::newRow("no class entry") << TSpoil([](const TFakeSystem &system, const TPlug &) {
        // The class entry is itself a link, so this removes only the entry and leaves the tty's
        // folder under devices.
        QFile::remove(system.Sys() + "/class/tty/ttyUSB0");
    });
    QTest::newRow("device link dangling") << TSpoil([](const TFakeSystem &system, const TPlug &) {
        const QString link = system.Sys() + "/class/tty/ttyUSB0/device";
        // QFile::link would not replace the old link, so it has to go first. The new one leads to
        // a folder that does not exist.
        QFile::remove(link);
        QFile::link("../../../gone", link);
    });
    QTest::newRow("no interface") << TSpoil([](const TFakeSystem &system, const TPlug &plug) {
        QFile::remove(system.InterfaceFolder(plug) + "/bInterfaceNumber");
    });
    // The hub above still has a complete vendor and product. An unreadable adapter must give None
    // and not be taken for its hub.
    QTest::newRow("product unreadable") << TSpoil([](const TFakeSystem &system, const TPlug &plug) {
        QFile::remove(system.UsbFolder(plug) + "/idProduct");
    });
    QTest::newRow("vendor empty") << TSpoil([](const TFakeSystem &system, const TPlug &plug) {
        // The file is still there and can be read, but nothing is left once the newline is
        // stripped. An empty vendor must not count as one.
        TFakeSystem::Write(system.UsbFolder(plug) + "/idVendor", "\n");
    });
    // Here the path exists but can't be read as a file, so a check for existence alone would not
    // be enough.
    QTest::newRow("a folder where the vendor was")
        << TSpoil([](const TFakeSystem &system, const TPlug &plug) {
               const QString vendor = system.UsbFolder(plug) + "/idVendor";
               QFile::remove(vendor);
               QDir().mkpath(vendor);
           });
}

void TestDeviceIdentity::spoiledSysfsIsNone()
{
    QFETCH(TSpoil, spoil);
    TFakeSystem system;
    const TPlug plug{Ftdi, "1-1.2", "00", "ttyUSB0"};
    system.Plug(plug);
    const TDeviceIdentifier identifier(system.Sys(), system.Dev());
    // Identified before the damage, for two reasons: it proves that the fixture was sound, and it
    // gives Locate() a valid identity to look for afterwards.
    const TDeviceIdentity before = identifier.Identify(system.Path("@/dev/ttyUSB0"));
    QCOMPARE(before.kind, TKind::UsbSerial);

    spoil(system, plug);
    // The same identifier is asked again, so it has to read sysfs anew on each call. In all these
    // rows the /dev node is still there and must not be enough by itself.
    QCOMPARE(identifier.Identify(system.Path("@/dev/ttyUSB0")).kind, TKind::None);
    QCOMPARE(identifier.Locate(before).path, QByteArray());
}

void TestDeviceIdentity::findsTheSameDeviceOnly_data()
{
    QTest::addColumn<TPlugs>("before");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<TPlugs>("after");
    QTest::addColumn<QByteArray>("located");

    const TPlug ftdi{Ftdi, "1-1.2", "00", "ttyUSB0"};
    const TPlug ch340{Ch340, "1-1.2", "00", "ttyUSB0"};
    const TPlug dualSecond{DualFtdi, "1-4", "01", "ttyUSB1"};
    QTest::newRow("still there") << TPlugs{ftdi} << QByteArray("ttyUSB0") << TPlugs{ftdi}
                                 << QByteArray("@/dev/ttyUSB0");
    // Both the old name and the old USB port now belong to another model. The serial number has to
    // win over both.
    QTest::newRow("serial number, other name and USB port")
        << TPlugs{ftdi} << QByteArray("ttyUSB0")
        << TPlugs{{Pl2303, "1-1.2", "00", "ttyUSB0"}, {Ftdi, "2-3", "00", "ttyUSB1"}}
        << QByteArray("@/dev/ttyUSB1");
    // The place decides here: ttyUSB0 now belongs to another adapter on port 1-1.3, while the one
    // on 1-1.2 came back as ttyUSB1.
    QTest::newRow("no serial number, same USB port, other name")
        << TPlugs{ch340} << QByteArray("ttyUSB0")
        << TPlugs{{Pl2303, "1-1.3", "00", "ttyUSB0"}, {Ch340, "1-1.2", "00", "ttyUSB1"}}
        << QByteArray("@/dev/ttyUSB1");
    // Same model and same name, but nothing proves that it is the same unit, so a different port
    // means a different device.
    QTest::newRow("no serial number, the hub's next port")
        << TPlugs{ch340} << QByteArray("ttyUSB0") << TPlugs{{Ch340, "1-1.3", "00", "ttyUSB0"}}
        << QByteArray();
    QTest::newRow("another device took the old name")
        << TPlugs{ftdi} << QByteArray("ttyUSB0") << TPlugs{{Pl2303, "1-1.2", "00", "ttyUSB0"}}
        << QByteArray();
    // Name, place and model all match, and still the differing serial number rules it out.
    QTest::newRow("same model, other serial number")
        << TPlugs{ftdi} << QByteArray("ttyUSB0") << TPlugs{{OtherFtdi, "1-1.2", "00", "ttyUSB0"}}
        << QByteArray();
    // Interface 00 carries the right serial number but is another line of the adapter, so it must
    // not stand in for interface 01.
    QTest::newRow("only the other port of a dual adapter")
        << TPlugs{{DualFtdi, "1-4", "00", "ttyUSB0"}, dualSecond} << QByteArray("ttyUSB1")
        << TPlugs{{DualFtdi, "1-4", "00", "ttyUSB0"}} << QByteArray();
    QTest::newRow("dual adapter back under new names")
        << TPlugs{{DualFtdi, "1-4", "00", "ttyUSB0"}, dualSecond} << QByteArray("ttyUSB1")
        << TPlugs{{DualFtdi, "1-4", "00", "ttyUSB2"}, {DualFtdi, "1-4", "01", "ttyUSB3"}}
        << QByteArray("@/dev/ttyUSB3");
    const TPlugs uport{{Uport, "1-3", "00", "ttyUSB0", true, "0"},
                       {Uport, "1-3", "00", "ttyUSB1", true, "1"},
                       {Uport, "1-3", "00", "ttyUSB2", true, "2"},
                       {Uport, "1-3", "00", "ttyUSB3", true, "3"}};
    // Port number 2 was ttyUSB2 and is now ttyUSB6, since the names start at 4 this time.
    QTest::newRow("4-port adapter back under new names: its third port")
        << uport << QByteArray("ttyUSB2")
        << TPlugs{{Uport, "1-3", "00", "ttyUSB4", true, "0"},
                  {Uport, "1-3", "00", "ttyUSB5", true, "1"},
                  {Uport, "1-3", "00", "ttyUSB6", true, "2"},
                  {Uport, "1-3", "00", "ttyUSB7", true, "3"}}
        << QByteArray("@/dev/ttyUSB6");
    // Ports 0 and 1 match in everything but the port number. Nothing is located until port 2
    // itself is back.
    QTest::newRow("4-port adapter, only its first ports back")
        << uport << QByteArray("ttyUSB2")
        << TPlugs{{Uport, "1-3", "00", "ttyUSB4", true, "0"},
                  {Uport, "1-3", "00", "ttyUSB5", true, "1"}}
        << QByteArray();
    QTest::newRow("cdc_acm, other name")
        << TPlugs{{Arduino, "1-2", "00", "ttyACM0"}} << QByteArray("ttyACM0")
        << TPlugs{{Arduino, "1-2", "00", "ttyACM1"}} << QByteArray("@/dev/ttyACM1");
    QTest::newRow("node not made yet")
        << TPlugs{ftdi} << QByteArray("ttyUSB0") << TPlugs{{Ftdi, "1-1.2", "00", "ttyUSB1", false}}
        << QByteArray();
    QTest::newRow("unplugged") << TPlugs{ftdi} << QByteArray("ttyUSB0") << TPlugs{} << QByteArray();
}

void TestDeviceIdentity::findsTheSameDeviceOnly()
{
    QFETCH(TPlugs, before);
    QFETCH(QByteArray, port);
    QFETCH(TPlugs, after);
    QFETCH(QByteArray, located);
    TFakeSystem system;
    // One identifier serves both before and after the unplug, so nothing it read earlier may
    // influence Locate().
    const TDeviceIdentifier identifier(system.Sys(), system.Dev());
    system.Plug(before);
    const TDeviceIdentity identity = identifier.Identify(port);
    // Without this check the rows that expect an empty path could pass simply because nothing had
    // been identified.
    QVERIFY(identity.Followable());

    // Unplugs the whole set before the new one comes, so that no old node or link is left to be
    // found by mistake.
    system.Clear();
    system.Plug(after);
    QCOMPARE(identifier.Locate(identity).path, system.Path(located));
}

// Two adapters of one serial number: while both are there, or were when the port opened, only
// the old USB place tells the console's; where it does not, nothing is located, and that is why.
void TestDeviceIdentity::twinsNeedTheirPlace_data()
{
    QTest::addColumn<TPlugs>("before");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<TPlugs>("after");
    QTest::addColumn<QByteArray>("located");
    QTest::addColumn<bool>("undecided");

    const TPlug mine{Cp2102, "1-1.2", "00", "ttyUSB0"};
    const TPlug twin{Cp2102, "1-1.3", "00", "ttyUSB1"};
    // Both adapters produce this name. In these rows the link leads to whichever is plugged first.
    const QByteArray byId = "@/dev/serial/by-id/usb-10c4_ea60_0001-if00-port0";
    QTest::newRow("no twin: the serial number alone, in another socket")
        << TPlugs{mine} << QByteArray("ttyUSB0") << TPlugs{{Cp2102, "2-1", "00", "ttyUSB3"}}
        << QByteArray("@/dev/ttyUSB3") << false;
    // The one left has the right serial number, but its place 1-1.3 is not the 1-1.2 of the open.
    // It is not taken, and the flag says why.
    QTest::newRow("twin at the open, only the twin left")
        << TPlugs{mine, twin} << QByteArray("ttyUSB0") << TPlugs{twin} << QByteArray() << true;
    QTest::newRow("twin at the open, back on its place under a new name")
        << TPlugs{mine, twin} << QByteArray("ttyUSB0")
        << TPlugs{twin, {Cp2102, "1-1.2", "00", "ttyUSB2"}} << QByteArray("@/dev/ttyUSB2") << false;
    QTest::newRow("twin at the open, back in another socket")
        << TPlugs{mine, twin} << QByteArray("ttyUSB0")
        << TPlugs{twin, {Cp2102, "2-1", "00", "ttyUSB2"}} << QByteArray() << true;
    // Only one adapter has the number now, but it could be either of the two. What was noted at
    // the open still counts, so the place is still required.
    QTest::newRow("twin at the open, alone again in another socket")
        << TPlugs{mine, twin} << QByteArray("ttyUSB0") << TPlugs{{Cp2102, "2-1", "00", "ttyUSB2"}}
        << QByteArray() << true;
    // The twin has taken the old name ttyUSB0, and the console's adapter is ttyUSB1 on its old
    // port 1-1.2. The place decides, not the name.
    QTest::newRow("no twin at the open, twin at the reopen, back on its place")
        << TPlugs{mine} << QByteArray("ttyUSB0")
        << TPlugs{{Cp2102, "1-1.3", "00", "ttyUSB0"}, {Cp2102, "1-1.2", "00", "ttyUSB1"}}
        << QByteArray("@/dev/ttyUSB1") << false;
    QTest::newRow("no twin at the open, two at the reopen, neither on its place")
        << TPlugs{mine} << QByteArray("ttyUSB0")
        << TPlugs{{Cp2102, "1-1.3", "00", "ttyUSB0"}, {Cp2102, "2-1", "00", "ttyUSB1"}}
        << QByteArray() << true;
    // Two adapters share a number here, but not the number of the console's device, so it may
    // still move to another socket freely.
    QTest::newRow("twins of another serial number are no twins of it")
        << TPlugs{{Ftdi, "1-1.2", "00", "ttyUSB0"},
                  {Cp2102, "1-1.3", "00", "ttyUSB1"},
                  {Cp2102, "1-1.4", "00", "ttyUSB2"}}
        << QByteArray("ttyUSB0") << TPlugs{{Ftdi, "2-1", "00", "ttyUSB5"}}
        << QByteArray("@/dev/ttyUSB5") << false;
    // udev keeps one by-id link for both: after the unplug it leads to the twin
    QTest::newRow("by-id link of twins, now to the twin")
        << TPlugs{mine, twin} << byId << TPlugs{twin} << QByteArray() << true;
    // The returning adapter is listed first so that the shared link leads to it again. The result
    // is the link's path, not the node's.
    QTest::newRow("by-id link of twins, back to its own")
        << TPlugs{mine, twin} << byId << TPlugs{{Cp2102, "1-1.2", "00", "ttyUSB2"}, twin} << byId
        << false;
    QTest::newRow("by-id link, no twin, in another socket")
        << TPlugs{mine} << byId << TPlugs{{Cp2102, "2-1", "00", "ttyUSB2"}} << byId << false;
}

void TestDeviceIdentity::twinsNeedTheirPlace()
{
    QFETCH(TPlugs, before);
    QFETCH(QByteArray, port);
    QFETCH(TPlugs, after);
    QFETCH(QByteArray, located);
    QFETCH(bool, undecided);
    TFakeSystem system;
    const TDeviceIdentifier identifier(system.Sys(), system.Dev());
    system.Plug(before);
    const TDeviceIdentity identity = identifier.Identify(system.Path(port));
    QVERIFY(identity.Followable());
    // Compares only the first two plugs, so a row has to list the console's adapter first and its
    // twin, if there is one, second.
    const bool twinAtOpen =
        before.size() > 1 && before[0].adapter.serial == before[1].adapter.serial;
    QCOMPARE(identity.twinned, twinAtOpen);

    system.Clear();
    system.Plug(after);
    const TDeviceLocation found = identifier.Locate(identity);
    // An empty path alone would not tell an absent device from an ambiguous one, so the path and
    // the flag are checked together.
    QCOMPARE(found.path, system.Path(located));
    QCOMPARE(found.twinUndecided, undecided);
}

// A link the technician named is followed by its path: wherever it points, while it leads to a
// node.
void TestDeviceIdentity::followsALink()
{
    TFakeSystem system;
    system.Plug({{Ftdi, "1-1.2", "00", "ttyUSB0"}, {Pl2303, "1-1.3", "00", "ttyUSB1"}});
    const TDeviceIdentifier identifier(system.Sys(), system.Dev());
    QVERIFY(QDir().mkpath(system.Root() + "/links"));
    const QString link = system.Root() + "/links/scale";
    QVERIFY(QFile::link("../dev/ttyUSB0", link));

    const TDeviceIdentity identity = identifier.Identify(QFile::encodeName(link));
    QCOMPARE(identity.kind, TKind::Link);
    // The link's own path is what comes back, so the next open follows it to wherever it leads by
    // then.
    QCOMPARE(identifier.Locate(identity).path, QFile::encodeName(link));
    QVERIFY(QFile::remove(system.Dev() + "/ttyUSB0"));
    QCOMPARE(identifier.Locate(identity).path, QByteArray()); // dangling
    // The link still exists and only its target is missing, which is reported differently from a
    // link that was removed.
    QVERIFY(!identifier.Locate(identity).linkGone);
    QVERIFY(QFile::remove(link));
    QCOMPARE(identifier.Locate(identity).path, QByteArray()); // missing
    QVERIFY(identifier.Locate(identity).linkGone);
    QVERIFY(QFile::link("../dev/ttyUSB1", link));
    // The new target is another model, and it is accepted: a link of one's own names a place to
    // connect to, not a particular adapter.
    QCOMPARE(identifier.Locate(identity).path, QFile::encodeName(link)); // retargeted

    // a bare name is a device of the machine's list, even where its node is a link
    QVERIFY(QFile::link("ttyUSB1", system.Dev() + "/ttyUSB9"));
    QCOMPARE(identifier.Identify("ttyUSB9").Description(),
             QByteArray("USB 067b:2303 az 1-1.3 porton"));
}

// A link to a pseudo-terminal (socat's pty,link=…) is followed only when it was made anew: an
// old link left behind leads to whoever opened a terminal of that number next.
enum class TLinkChange { None, NumberReused, MadeAnewSameNumber, MadeAnewOtherNumber };
// The ways the link or its target may change between Identify() and Locate(). The macro lets the
// enum be a table column.
Q_DECLARE_METATYPE(TLinkChange)

void TestDeviceIdentity::linkToAPseudoTerminal_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<TLinkChange>("change");
    QTest::addColumn<bool>("followed");
    QTest::newRow("unchanged, the number reused")
        << QByteArray("../dev/pts/3") << TLinkChange::NumberReused << false;
    // Even with nothing changed the link is refused, because an old link and a reused terminal
    // number can't be told apart by the path.
    QTest::newRow("unchanged, the terminal still there")
        << QByteArray("../dev/pts/3") << TLinkChange::None << false;
    // The path and the target text are the same as before, so only the link itself can show that
    // it was made anew.
    QTest::newRow("made anew to the same number")
        << QByteArray("../dev/pts/3") << TLinkChange::MadeAnewSameNumber << true;
    QTest::newRow("made anew to another number")
        << QByteArray("../dev/pts/3") << TLinkChange::MadeAnewOtherNumber << true;
    // The stricter rule holds for pseudo-terminals only. A link to an adapter is followed without
    // having been remade.
    QTest::newRow("unchanged, to a USB adapter")
        << QByteArray("../dev/ttyUSB0") << TLinkChange::None << true;
}

void TestDeviceIdentity::linkToAPseudoTerminal()
{
    QFETCH(QByteArray, target);
    QFETCH(TLinkChange, change);
    QFETCH(bool, followed);
    TFakeSystem system;
    system.Plug(TPlug{Ftdi, "1-1.2", "00", "ttyUSB0"});
    const TDeviceIdentifier identifier(system.Sys(), system.Dev());
    QVERIFY(QDir().mkpath(system.Root() + "/links"));
    const QString link = system.Root() + "/links/scale";
    QVERIFY(QFile::link(QString::fromLatin1(target), link));
    const TDeviceIdentity identity = identifier.Identify(QFile::encodeName(link));
    QCOMPARE(identity.kind, TKind::Link);

    // made anew as socat and udev make it: beside the old one, then moved over it
    const auto makeAnew = [&](const QString &to) {
        QVERIFY(QFile::link(to, link + ".new"));
        // rename() replaces the old link in one step, where QFile::rename would refuse an existing
        // name. As both links exist for a moment, the new one can't have the old one's inode
        // number.
        QVERIFY(::rename(QFile::encodeName(link + ".new").constData(),
                         QFile::encodeName(link).constData()) == 0);
    };
    switch (change) {
    case TLinkChange::None:
        break;
    case TLinkChange::NumberReused:
        // Removed and written again, so that a new file has the old number. The link is not
        // touched.
        QVERIFY(QFile::remove(system.Dev() + "/pts/3"));
        TFakeSystem::Write(system.Dev() + "/pts/3", {});
        break;
    case TLinkChange::MadeAnewSameNumber:
        makeAnew("../dev/pts/3");
        break;
    case TLinkChange::MadeAnewOtherNumber:
        // The new terminal has to exist before the link is moved, or the link would lead nowhere
        // and be refused for that reason.
        TFakeSystem::Write(system.Dev() + "/pts/5", {});
        makeAnew("../dev/pts/5");
        break;
    }
    const TDeviceLocation found = identifier.Locate(identity);
    QCOMPARE(found.path, followed ? QFile::encodeName(link) : QByteArray());
    // A refused pseudo-terminal link is not a question of twins, so the flag stays off in each
    // row.
    QVERIFY(!found.twinUndecided);
}

void TestDeviceIdentity::sameDevice_data()
{
    QTest::addColumn<TDeviceIdentity>("one");
    QTest::addColumn<TDeviceIdentity>("other");
    QTest::addColumn<bool>("same");

    const TDeviceIdentity none = Identity(TKind::None, {}, {}, {}, {}, {});
    const TDeviceIdentity link = Identity(TKind::Link, "/tmp/scale", {}, {}, {}, {});
    const TDeviceIdentity serial = Identity(TKind::UsbSerial, {}, "0403", "A502", "00", "1-1");
    const TDeviceIdentity place = Identity(TKind::UsbPort, {}, "0403", "", "00", "1-1");
    // Two identities of kind None say nothing about a device, so they must not match even when all
    // their fields are equal.
    QTest::newRow("nothing is not even itself") << none << none << false;
    QTest::newRow("the same link") << link << link << true;
    QTest::newRow("another link") << link << Identity(TKind::Link, "/tmp/scale2", {}, {}, {}, {})
                                  << false;
    // With a serial number the USB port is left out of the comparison: 1-1 and 3-2 are the same
    // device.
    QTest::newRow("serial number anywhere")
        << serial << Identity(TKind::UsbSerial, {}, "0403", "A502", "00", "3-2") << true;
    QTest::newRow("serial number, other vendor")
        << serial << Identity(TKind::UsbSerial, {}, "0404", "A502", "00", "1-1") << false;
    // Vendor, interface and USB port are equal here, and the differing kind is enough to keep them
    // apart.
    QTest::newRow("with and without serial number") << serial << place << false;
    QTest::newRow("place, other interface")
        << place << Identity(TKind::UsbPort, {}, "0403", "", "01", "1-1") << false;
    QTest::newRow("link and device") << link << serial << false;
    // Copies of the serial-number identity that differ in nothing but the port number, as two
    // lines of one multi-port adapter do.
    TDeviceIdentity thirdPort = serial;
    thirdPort.portNumber = "2";
    TDeviceIdentity firstPort = serial;
    firstPort.portNumber = "0";
    QTest::newRow("another port of the same adapter") << thirdPort << firstPort << false;
    QTest::newRow("the same port of a multi-port adapter") << thirdPort << thirdPort << true;
}

void TestDeviceIdentity::sameDevice()
{
    QFETCH(TDeviceIdentity, one);
    QFETCH(TDeviceIdentity, other);
    QFETCH(bool, same);
    // Asked both ways round, because the answer must not depend on which identity is the
    // remembered one.
    QCOMPARE(one.SameDevice(other), same);
    QCOMPARE(other.SameDevice(one), same);
}

void TestDeviceIdentity::watchFolders_data()
{
    QTest::addColumn<TKind>("kind");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QStringList>("folders");

    // The expected order counts too, since string lists are compared element by element.
    const QStringList device{"/fake/dev", "/fake/dev/serial/by-id", "/fake/dev/serial/by-path"};
    QTest::newRow("USB device") << TKind::UsbPort << QByteArray() << device;
    // The link's own folder is added at the end, so that making the link anew is noticed even
    // though it lies outside /dev.
    QTest::newRow("link of one's own")
        << TKind::Link << QByteArray("/tmp/links/scale") << device + QStringList{"/tmp/links"};
    // The folder of this link is already in the list and must not appear twice.
    QTest::newRow("by-id link") << TKind::Link << QByteArray("/fake/dev/serial/by-id/usb-x")
                                << device;
    QTest::newRow("nothing to follow") << TKind::None << QByteArray() << QStringList();
}

void TestDeviceIdentity::watchFolders()
{
    QFETCH(TKind, kind);
    QFETCH(QByteArray, link);
    TDeviceIdentity identity;
    identity.kind = kind;
    identity.link = link;
    // The /dev path is given with a trailing slash on purpose: the folders expected above have no
    // doubled slash.
    QTEST(TDeviceIdentifier("/fake/sys", "/fake/dev/").WatchFolders(identity), "folders");
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_DeviceIdentity.moc"
