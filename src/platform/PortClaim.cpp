#include "platform/PortClaim.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file found stale (its process has ended) is replaced; one that keeps coming back
// between the look and the write is left to its writer.
constexpr int LockFileAttempts = 2;

QByteArray RealPath(const QByteArray &path)
{
    char real[PATH_MAX];
    return ::realpath(path.constData(), real) ? QByteArray(real) : QByteArray();
}

// The first lock folder that this user may write; empty when none.
QString WritableLockFolder(const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
            return folder;
    }
    return {};
}

bool NamesThisProcess(const QString &file)
{
    QFile lock(file);
    return lock.open(QIODevice::ReadOnly) && LockFileProcess(lock.read(128)) == ::getpid();
}

} // namespace

TPortClaim::TPortClaim(const QByteArray &path, const THolderPlaces &places) : FPlaces(places)
{
    Claim(path);
}

TPortClaim::~TPortClaim()
{
    // The serial library may have put a lock of its own in the same place, for this process
    // too, and removed it at its close; a file that names another process is not ours.
    if (!FLockFile.isEmpty() && NamesThisProcess(FLockFile))
        QFile::remove(FLockFile);
    if (FDescriptor >= 0)
        ::close(FDescriptor);
}

// What can be seen without opening comes first, so that a device held by a program that has
// it open is not opened at all, and the claim's open comes right before the serial library's.
// Only on a terminal are the programs that have it open holders: many hold /dev/null. Where
// sysfs does not tell, the claim's own descriptor does; it changes nothing on a terminal that
// another program has open (only a first open raises the modem lines).
void TPortClaim::Claim(const QByteArray &path)
{
    FDevice = RealPath(path);
    struct stat info {};
    if (FDevice.isEmpty() || ::stat(FDevice.constData(), &info) != 0)
        return Fail(errno);
    if (!S_ISCHR(info.st_mode))
        return Fail(ENOTTY);
    const qint64 self = ::getpid();
    if (const auto holder = LockedBy(FDevice, self, FPlaces))
        return Hold(*holder);
    const bool terminal = KnownTerminal(info.st_rdev, FPlaces.sys);
    if (const auto holder = terminal ? OpenedBy(FDevice, self, FPlaces.proc) : std::nullopt)
        return Hold(*holder);
    FDescriptor = ::open(FDevice.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // a terminal in exclusive mode refuses anyone but the superuser
    if (FDescriptor < 0)
        return errno == EBUSY ? Hold({}) : Fail(errno);
    if (!::isatty(FDescriptor))
        return Fail(ENOTTY);
    if (const auto holder = terminal ? std::nullopt : OpenedBy(FDevice, self, FPlaces.proc))
        return Hold(*holder);
    if (!LockDescriptor())
        return;
    int exclusive = 0;
    if (::ioctl(FDescriptor, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return Hold({});
    if (WriteLockFile())
        FResult = TResult::Taken;
}

bool TPortClaim::LockDescriptor()
{
    if (::flock(FDescriptor, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK) {
        Fail(errno);
        return false;
    }
    // another port object of this same program is no other program to name
    struct stat info {};
    ::fstat(FDescriptor, &info);
    const qint64 pid = FlockHolder(info.st_dev, info.st_ino, FPlaces.proc);
    const bool other = pid > 0 && pid != ::getpid();
    Hold(other ? TPortHolder{pid, ProcessName(pid, FPlaces.proc)} : TPortHolder{});
    return false;
}

void TPortClaim::Hold(const TPortHolder &holder)
{
    FResult = TResult::Held;
    FHolder = holder;
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
}

void TPortClaim::Fail(int error)
{
    FResult = TResult::Failed;
    FError = error;
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
}

// Made in one step (O_EXCL), so that of two programs that looked at the same moment only one
// gets it. Where no lock folder may be written the advisory lock alone holds the device.
bool TPortClaim::WriteLockFile()
{
    const QString folder = WritableLockFolder(FPlaces.lockFolders);
    if (folder.isEmpty())
        return true;
    const QString file = folder + '/' + OwnLockFileName(FDevice);
    const QByteArray name = QFile::encodeName(file);
    for (int attempt = 0; attempt < LockFileAttempts; ++attempt) {
        const int descriptor =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor >= 0) {
            const QByteArray content = LockFileContent(::getpid());
            const bool written =
                ::write(descriptor, content.constData(), size_t(content.size())) == content.size();
            ::close(descriptor);
            if (written)
                FLockFile = file;
            else
                ::unlink(name.constData());
            return true;
        }
        if (errno != EEXIST)
            return true;
        bool stale = false;
        if (const auto holder = LockFileHolder(file, ::getpid(), FPlaces.proc, &stale)) {
            Hold(*holder);
            return false;
        }
        // stale, or a leftover of this process: replaced
        ::unlink(name.constData());
    }
    Hold({});
    return false;
}
