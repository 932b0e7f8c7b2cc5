// Who holds a serial device, and the console's claim on one: the UUCP lock file's forms, live
// and stale holders, the open files of /proc with the far end of a pseudo-terminal left out,
// and a claim that takes a free device and refuses a held one. On pseudo-terminals of the
// test's own and on small fake trees of /proc and the lock folder.

#include "platform/PortClaim.h"
#include "platform/PortHolders.h"
#include "shell/PortListing.h"
#include "support/StrangerTerminal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<TPortHolder>)
Q_DECLARE_METATYPE(TDeviceIdentity)

namespace {

QByteArray BinaryPid(qint32 pid)
{
    return QByteArray(reinterpret_cast<const char *>(&pid), sizeof pid);
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pseudo-terminal whose master side the test holds, as the far end of a line does; the
// slave is the device a console would open.
class TTestLine {
public:
    TTestLine() : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0)
            FSlave = ::ptsname(FMaster);
    }
    ~TTestLine()
    {
        if (FMaster >= 0)
            ::close(FMaster);
    }
    TTestLine(const TTestLine &) = delete;
    TTestLine &operator=(const TTestLine &) = delete;

    bool Ready() const { return !FSlave.isEmpty(); }
    QByteArray Slave() const { return FSlave; }
    qint64 Index() const { return FSlave.mid(FSlave.lastIndexOf('/') + 1).toLongLong(); }
    dev_t Device() const
    {
        struct stat info {};
        ::stat(FSlave.constData(), &info);
        return info.st_rdev;
    }
    bool Send(const QByteArray &bytes) const
    {
        return ::write(FMaster, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    termios Settings() const
    {
        termios settings{};
        ::tcgetattr(FMaster, &settings);
        return settings;
    }

private:
    int FMaster = -1;
    QByteArray FSlave;
};

// A program that holds `device` open without any lock, as a shell's `cat` does: sleep with
// the device as its standard input.
class THolderProcess {
public:
    explicit THolderProcess(const QByteArray &device = "/dev/null")
    {
        FProcess.setStandardInputFile(QFile::decodeName(device));
        FProcess.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        FProcess.waitForStarted();
    }
    ~THolderProcess()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    THolderProcess(const THolderProcess &) = delete;
    THolderProcess &operator=(const THolderProcess &) = delete;

    qint64 Pid() const { return FProcess.processId(); }

private:
    QProcess FProcess;
};

// The id of a process that has ended.
qint64 EndedProcess()
{
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.kill();
    process.waitForFinished();
    return pid;
}

// One process of a fake /proc: descriptors as links to real device files, and the fdinfo
// that the kernel writes beside them.
void FakeProcess(const QString &proc, qint64 pid, const QByteArray &name,
                 const QList<QPair<QByteArray, QByteArray>> &descriptors)
{
    const QString folder = proc + '/' + QString::number(pid);
    QDir().mkpath(folder + QStringLiteral("/fd"));
    QDir().mkpath(folder + QStringLiteral("/fdinfo"));
    WriteFile(folder + QStringLiteral("/comm"), name + '\n');
    for (int fd = 0; fd < descriptors.size(); ++fd) {
        QFile::link(QFile::decodeName(descriptors[fd].first),
                    folder + QStringLiteral("/fd/") + QString::number(fd));
        WriteFile(folder + QStringLiteral("/fdinfo/") + QString::number(fd),
                  "pos:\t0\nflags:\t02\n" + descriptors[fd].second);
    }
}

QByteArray TtyIndex(qint64 index)
{
    return "tty-index:\t" + QByteArray::number(index) + '\n';
}

QList<qint64> Pids(const QList<TPortHolder> &holders)
{
    QList<qint64> pids;
    for (const TPortHolder &holder : holders)
        pids << holder.pid;
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A claim that puts its lock files in a folder of the test, reading the machine's /proc.
THolderPlaces PlacesIn(const QTemporaryDir &locks)
{
    THolderPlaces places;
    places.lockFolders = {locks.path()};
    return places;
}

} // namespace

class TestPortClaim : public QObject {
    Q_OBJECT
private slots:
    void lockFileForms_data();
    void lockFileForms();
    void lockFileNames_data();
    void lockFileNames();
    void lockFileHolderLiveStaleOwn();
    void openHoldersLeaveTheFarEndOut();
    void openHolderSeenOnTheMachine();
    void flockHolderFromTheLocksTable();
    void claimTakesAFreeDeviceAndWritesItsLock();
    void claimRefusesAndChangesNothing_data();
    void claimRefusesAndChangesNothing();
    void staleLockIsReplaced();
    void missingDeviceFailsWithTheSystemsReason();
    void listingLines_data();
    void listingLines();
    void adapterNamesFromSysfs();
};

void TestPortClaim::lockFileForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("ten characters, as minicom") << QByteArray("      4711\n") << qint64(4711);
    QTest::newRow("ten characters, zeros") << QByteArray("0000004711\n") << qint64(4711);
    QTest::newRow("fewer characters") << QByteArray("   12\n") << qint64(12);
    QTest::newRow("no line end") << QByteArray("4711") << qint64(4711);
    QTest::newRow("Qt's form") << QByteArray("4711\nks\nbench\n3d12\n") << qint64(4711);
    QTest::newRow("binary, four bytes") << BinaryPid(4711) << qint64(4711);
    QTest::newRow("binary, a large number") << BinaryPid(1234567) << qint64(1234567);
    QTest::newRow("empty, being written") << QByteArray() << qint64(0);
    QTest::newRow("text") << QByteArray("locked by bob\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("       -12\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("         0\n") << qint64(0);
}

void TestPortClaim::lockFileForms()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, pid);
    QCOMPARE(LockFileProcess(content), pid);
}

void TestPortClaim::lockFileNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("an adapter") << QByteArray("/dev/ttyUSB0") << QStringList{"LCK..ttyUSB0"};
    QTest::newRow("a kernel port") << QByteArray("/dev/ttyS0") << QStringList{"LCK..ttyS0"};
    QTest::newRow("a pseudo-terminal")
        << QByteArray("/dev/pts/3") << QStringList{"LCK..3", "LCK..pts_3"};
    QTest::newRow("outside /dev") << QByteArray("/tmp/bench/tty0")
                                  << QStringList{"LCK..tty0", "LCK.._tmp_bench_tty0"};
}

void TestPortClaim::lockFileNames()
{
    QFETCH(QByteArray, path);
    QFETCH(QStringList, names);
    QCOMPARE(LockFileNames(path), names);
    QCOMPARE(OwnLockFileName(path), names.constFirst());
}

void TestPortClaim::lockFileHolderLiveStaleOwn()
{
    QTemporaryDir dir;
    const THolderProcess holder;
    QVERIFY(holder.Pid() > 0);
    const QString file = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
    bool stale = true;

    QVERIFY(!LockFileHolder(file, ::getpid(), "/proc", &stale));
    QVERIFY(!stale);

    QVERIFY(WriteFile(file, LockFileContent(holder.Pid())));
    const auto live = LockFileHolder(file, ::getpid(), "/proc", &stale);
    QVERIFY(live);
    QCOMPARE(live->pid, holder.Pid());
    QCOMPARE(live->name, QByteArray("sleep"));
    QVERIFY(!stale);

    QVERIFY(WriteFile(file, LockFileContent(EndedProcess())));
    QVERIFY(!LockFileHolder(file, ::getpid(), "/proc", &stale));
    QVERIFY(stale);

    QVERIFY(WriteFile(file, LockFileContent(::getpid())));
    QVERIFY(!LockFileHolder(file, ::getpid(), "/proc", &stale));
    QVERIFY(!stale);

    // a file that names nobody yet is being written: someone holds the device
    QVERIFY(WriteFile(file, QByteArray()));
    const auto writing = LockFileHolder(file, ::getpid(), "/proc", &stale);
    QVERIFY(writing);
    QVERIFY(!writing->Known());
    QVERIFY(!stale);
    // left so for a minute: its writer is gone
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                            QFileDevice::FileModificationTime));
    old.close();
    QVERIFY(!LockFileHolder(file, ::getpid(), "/proc", &stale));
    QVERIFY(stale);
}

// A program that has the slave open is a holder; one that also has the master side of that
// same terminal is its far end; one with the master of another terminal is still a holder;
// the test's own process is never one.
void TestPortClaim::openHoldersLeaveTheFarEndOut()
{
    TTestLine line;
    QVERIFY(line.Ready());
    QTemporaryDir proc;
    const QByteArray slave = line.Slave();
    FakeProcess(proc.path(), 100, "picocom", {{"/dev/null", {}}, {slave, {}}});
    FakeProcess(proc.path(), 200, "ks-scalesim",
                {{"/dev/ptmx", TtyIndex(line.Index())}, {slave, {}}});
    FakeProcess(proc.path(), 300, "cat", {{slave, {}}, {"/dev/ptmx", TtyIndex(line.Index() + 1)}});
    FakeProcess(proc.path(), 400, "bash", {{"/dev/null", {}}});
    FakeProcess(proc.path(), ::getpid(), "ks", {{slave, {}}});
    FakeProcess(proc.path(), 500, "xterm", {{"/dev/ptmx", TtyIndex(line.Index())}});

    const QList<TPortHolder> holders = OpenHolders(line.Device(), ::getpid(), proc.path());
    QCOMPARE(Pids(holders), (QList<qint64>{100, 300}));
    for (const TPortHolder &holder : holders)
        QCOMPARE(holder.name, holder.pid == 100 ? QByteArray("picocom") : QByteArray("cat"));
}

void TestPortClaim::openHolderSeenOnTheMachine()
{
    TTestLine line;
    QVERIFY(line.Ready());
    QTemporaryDir locks;
    QVERIFY(!VisibleHolder(line.Slave(), ::getpid(), PlacesIn(locks)));
    const THolderProcess holder(line.Slave());
    const auto seen = VisibleHolder(line.Slave(), ::getpid(), PlacesIn(locks));
    QVERIFY(seen);
    QCOMPARE(seen->pid, holder.Pid());
    QCOMPARE(seen->name, QByteArray("sleep"));
}

void TestPortClaim::flockHolderFromTheLocksTable()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("locked")));
    QVERIFY(WriteFile(QFile::decodeName(path), "x"));
    const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(file >= 0);
    struct stat info {};
    QVERIFY(::fstat(file, &info) == 0);
    QCOMPARE(FlockHolder(info.st_dev, info.st_ino, "/proc"), qint64(0));
    QVERIFY(::flock(file, LOCK_EX) == 0);
    QCOMPARE(FlockHolder(info.st_dev, info.st_ino, "/proc"), qint64(::getpid()));
    ::close(file);
    QCOMPARE(FlockHolder(info.st_dev, info.st_ino, "/proc"), qint64(0));
}

void TestPortClaim::claimTakesAFreeDeviceAndWritesItsLock()
{
    TTestLine line;
    QVERIFY(line.Ready());
    QTemporaryDir locks;
    const QString lockFile = locks.filePath(OwnLockFileName(line.Slave()));
    {
        TPortClaim claim(line.Slave(), PlacesIn(locks));
        QCOMPARE(claim.Result(), TPortClaim::TResult::Taken);
        QCOMPARE(claim.Device(), line.Slave());
        QCOMPARE(ReadFile(lockFile), LockFileContent(::getpid()));
        // a second claim of this same program is refused by the advisory lock; this program
        // is no other program to name
        TPortClaim second(line.Slave(), PlacesIn(locks));
        QCOMPARE(second.Result(), TPortClaim::TResult::Held);
        QVERIFY(!second.Holder().Known());
        QVERIFY(QFile::exists(lockFile));
    }
    QVERIFY(!QFile::exists(lockFile));
    TPortClaim again(line.Slave(), PlacesIn(locks));
    QCOMPARE(again.Result(), TPortClaim::TResult::Taken);
}

// Each way another program holds a device: the claim says who where it can be known, and the
// device's settings and unread input stay as they were.
void TestPortClaim::claimRefusesAndChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("named");
    QTest::newRow("open without a lock") << "open" << true;
    QTest::newRow("a live lock file") << "lock file" << true;
    QTest::newRow("a live lock file of Qt's form") << "qt lock file" << true;
    QTest::newRow("exclusive mode") << "exclusive" << false;
    QTest::newRow("advisory lock of this program") << "flock" << false;
}

void TestPortClaim::claimRefusesAndChangesNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, named);
    TTestLine line;
    QVERIFY(line.Ready());
    QTemporaryDir locks;
    const THolderProcess holder(how == "open" ? line.Slave() : QByteArray("/dev/null"));
    // the test's own descriptor stands for the holder's lock or mode: only the lock tells
    const int own = ::open(line.Slave().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(own >= 0);
    termios settings = line.Settings();
    ::cfsetspeed(&settings, B2400);
    settings.c_lflag |= ICANON;
    QVERIFY(::tcsetattr(own, TCSANOW, &settings) == 0);
    const termios before = line.Settings();
    QVERIFY(line.Send("0017 unread bytes\n"));
    int unread = 0;
    QTRY_VERIFY(::ioctl(own, FIONREAD, &unread) == 0 && unread == 18);
    const QString lockFile = locks.filePath(OwnLockFileName(line.Slave()));
    const qint64 expected = holder.Pid();
    if (how == "lock file")
        QVERIFY(WriteFile(lockFile, LockFileContent(holder.Pid())));
    if (how == "qt lock file")
        QVERIFY(WriteFile(locks.filePath(LockFileNames(line.Slave()).constLast()),
                          QByteArray::number(holder.Pid()) + "\nminiterm\nbench\n"));
    if (how == "exclusive")
        QVERIFY(::ioctl(own, TIOCEXCL) == 0);
    if (how == "flock")
        QVERIFY(::flock(own, LOCK_EX | LOCK_NB) == 0);

    TPortClaim claim(line.Slave(), PlacesIn(locks));
    QCOMPARE(claim.Result(), TPortClaim::TResult::Held);
    QCOMPARE(claim.Holder().Known(), named);
    if (named)
        QCOMPARE(claim.Holder().pid, expected);
    const termios after = line.Settings();
    QVERIFY(SameTermios(before, after));
    QVERIFY(::ioctl(own, FIONREAD, &unread) == 0);
    QCOMPARE(unread, 18);
    // a refused claim leaves no lock file of its own, and another's stays
    QCOMPARE(QFile::exists(lockFile), how == "lock file");
    ::close(own);
}

void TestPortClaim::staleLockIsReplaced()
{
    TTestLine line;
    QVERIFY(line.Ready());
    QTemporaryDir locks;
    const QString lockFile = locks.filePath(OwnLockFileName(line.Slave()));
    QVERIFY(WriteFile(lockFile, LockFileContent(EndedProcess())));
    TPortClaim claim(line.Slave(), PlacesIn(locks));
    QCOMPARE(claim.Result(), TPortClaim::TResult::Taken);
    QCOMPARE(ReadFile(lockFile), LockFileContent(::getpid()));
}

void TestPortClaim::missingDeviceFailsWithTheSystemsReason()
{
    QTemporaryDir locks;
    TPortClaim claim("/dev/ks-no-such-port", PlacesIn(locks));
    QCOMPARE(claim.Result(), TPortClaim::TResult::Failed);
    QCOMPARE(claim.Error(), ENOENT);
    QVERIFY(QDir(locks.path()).isEmpty());
}

void TestPortClaim::listingLines_data()
{
    QTest::addColumn<TDeviceIdentity>("identity");
    QTest::addColumn<QByteArray>("maker");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<std::optional<TPortHolder>>("holder");
    QTest::addColumn<QByteArray>("line");
    TDeviceIdentity ftdi;
    ftdi.kind = TDeviceIdentity::TKind::UsbSerial;
    ftdi.vendor = "0403";
    ftdi.product = "6001";
    ftdi.serial = "A50285BI";
    ftdi.interface = "00";
    ftdi.byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ftdi.byPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    TDeviceIdentity ch340 = ftdi;
    ch340.kind = TDeviceIdentity::TKind::UsbPort;
    ch340.vendor = "1a86";
    ch340.product = "7523";
    ch340.serial.clear();
    ch340.byId.clear();
    const std::optional<TPortHolder> free;
    QTest::newRow("nothing known")
        << TDeviceIdentity() << QByteArray() << QByteArray() << free << QByteArray("/dev/ttyUSB0");
    QTest::newRow("an adapter")
        << ftdi << QByteArray("FTDI") << QByteArray("FT232R USB UART") << free
        << QByteArray("/dev/ttyUSB0\tFTDI FT232R USB UART\tUSB 0403:6001\tserial A50285BI\t"
                      "by-id /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\t"
                      "by-path /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    QTest::newRow("no serial number, the model named with its maker")
        << ch340 << QByteArray("QinHeng") << QByteArray("QinHeng USB Serial") << free
        << QByteArray("/dev/ttyUSB0\tQinHeng USB Serial\tUSB 1a86:7523\t"
                      "by-path /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    QTest::newRow("held by a program") << TDeviceIdentity() << QByteArray() << QByteArray()
                                       << std::optional<TPortHolder>(TPortHolder{4711, "picocom"})
                                       << QByteArray("/dev/ttyUSB0\tin use by picocom (4711)");
    QTest::newRow("held by a program not known")
        << TDeviceIdentity() << QByteArray() << QByteArray()
        << std::optional<TPortHolder>(TPortHolder{})
        << QByteArray("/dev/ttyUSB0\tin use by another program");
}

void TestPortClaim::listingLines()
{
    QFETCH(TDeviceIdentity, identity);
    QFETCH(QByteArray, maker);
    QFETCH(QByteArray, model);
    QFETCH(std::optional<TPortHolder>, holder);
    QFETCH(QByteArray, line);
    TPortFacts facts;
    facts.path = "/dev/ttyUSB0";
    facts.identity = identity;
    facts.names = {maker, model};
    facts.holder = holder;
    QCOMPARE(PortListingLine(facts), line);
    QCOMPARE(PortListingLine(facts).split('\t').constFirst(), facts.path);
}

// A usb-serial adapter as the kernel lays it out: the tty below a port folder of the
// interface, the USB device above with its string descriptors.
void TestPortClaim::adapterNamesFromSysfs()
{
    QTemporaryDir root;
    const QString sys = root.filePath(QStringLiteral("sys"));
    const QString dev = root.filePath(QStringLiteral("dev"));
    const QString usb = sys + QStringLiteral("/devices/pci0000:00/usb1/1-2");
    const QString interface = usb + QStringLiteral("/1-2:1.0");
    const QString port = interface + QStringLiteral("/ttyUSB0");
    QVERIFY(QDir().mkpath(port + QStringLiteral("/tty/ttyUSB0")));
    QVERIFY(QDir().mkpath(sys + QStringLiteral("/class/tty")));
    QVERIFY(QDir().mkpath(dev));
    QVERIFY(WriteFile(usb + QStringLiteral("/idVendor"), "0403\n"));
    QVERIFY(WriteFile(usb + QStringLiteral("/idProduct"), "6001\n"));
    QVERIFY(WriteFile(usb + QStringLiteral("/manufacturer"), "FTDI\n"));
    QVERIFY(WriteFile(usb + QStringLiteral("/product"), "FT232R USB UART\n"));
    QVERIFY(WriteFile(interface + QStringLiteral("/bInterfaceNumber"), "00\n"));
    QVERIFY(QFile::link(QStringLiteral("../.."), port + QStringLiteral("/tty/ttyUSB0/device")));
    QVERIFY(QFile::link(port + QStringLiteral("/tty/ttyUSB0"),
                        sys + QStringLiteral("/class/tty/ttyUSB0")));
    QVERIFY(WriteFile(dev + QStringLiteral("/ttyUSB0"), {}));
    QVERIFY(WriteFile(dev + QStringLiteral("/ttyS0"), {}));
    const TDeviceIdentifier identifier(sys, dev);

    const TAdapterNames names = identifier.AdapterNames("ttyUSB0");
    QCOMPARE(names.maker, QByteArray("FTDI"));
    QCOMPARE(names.model, QByteArray("FT232R USB UART"));
    QCOMPARE(identifier.AdapterNames(QFile::encodeName(dev) + "/ttyUSB0").model,
             QByteArray("FT232R USB UART"));
    const TAdapterNames none = identifier.AdapterNames("ttyS0");
    QVERIFY(none.maker.isEmpty() && none.model.isEmpty());
}

QTEST_GUILESS_MAIN(TestPortClaim)
#include "tst_PortClaim.moc"
