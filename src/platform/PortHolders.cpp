#include "platform/PortHolders.h"

#include "platform/PseudoTerminal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The multiplexer that hands out pseudo-terminals (/dev/ptmx, /dev/pts/ptmx): every master
// side is an open file of it.
const dev_t PtyMultiplexer = makedev(5, 2);
constexpr qint64 BinaryLockSize = 4;
constexpr qint64 LockFileLimit = 128;
// As long as Qt's lock files wait before they count a file they cannot read as stale.
constexpr qint64 UnwrittenLockSeconds = 30;

bool AllDigits(const QByteArray &text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AsciiForm(const QByteArray &content)
{
    return std::all_of(content.begin(), content.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '\n' || c == '\r' || c == '\0';
    });
}

QByteArray ReadSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(LockFileLimit);
}

// The value of a "name:\tvalue" line of a /proc fdinfo file; empty when there is none.
QByteArray FdInfoValue(const QByteArray &info, const QByteArray &name)
{
    for (const QByteArray &line : info.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

// Only descriptors of device files are looked at: a stat of a file on a network file system
// whose server has gone could hang.
bool DeviceFile(const QString &entry)
{
    char target[64];
    const ssize_t size = ::readlink(QFile::encodeName(entry).constData(), target, sizeof target);
    return size > 5 && std::strncmp(target, "/dev/", 5) == 0;
}

struct TOpenFiles {
    bool device = false; // the device itself
    bool master = false; // the master side of the device, when it is a pseudo-terminal
};

TOpenFiles OpenFilesOf(const QString &process, dev_t device, qint64 ptyIndex)
{
    TOpenFiles files;
    const QString fdFolder = process + QStringLiteral("/fd/");
    const QStringList descriptors =
        QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &descriptor : descriptors) {
        const QString entry = fdFolder + descriptor;
        if (!DeviceFile(entry))
            continue;
        struct stat info {};
        if (::stat(QFile::encodeName(entry).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
            continue;
        if (info.st_rdev == device)
            files.device = true;
        else if (ptyIndex >= 0 && info.st_rdev == PtyMultiplexer)
            files.master =
                files.master ||
                FdInfoValue(ReadSmallFile(process + QStringLiteral("/fdinfo/") + descriptor),
                            "tty-index") == QByteArray::number(ptyIndex);
    }
    return files;
}

} // namespace

qint64 LockFileProcess(const QByteArray &content)
{
    if (content.size() == BinaryLockSize && !AsciiForm(content)) {
        qint32 pid = 0;
        std::memcpy(&pid, content.constData(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    const qsizetype end = content.indexOf('\n');
    const QByteArray first = (end < 0 ? content : content.left(end)).trimmed();
    return AllDigits(first) ? std::max<qint64>(0, first.toLongLong()) : 0;
}

QByteArray LockFileContent(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

QStringList LockFileNames(const QByteArray &path)
{
    const QString name = QFile::decodeName(path);
    const QString base = QFileInfo(name).fileName();
    QString belowDev = name.startsWith(QStringLiteral("/dev/")) ? name.mid(5) : name;
    belowDev.replace('/', '_');
    QStringList names{QStringLiteral("LCK..") + base};
    if (belowDev != base)
        names << QStringLiteral("LCK..") + belowDev;
    return names;
}

QString OwnLockFileName(const QByteArray &path)
{
    return LockFileNames(path).constFirst();
}

QByteArray HolderText(const TPortHolder &holder)
{
    if (!holder.Known())
        return "another program";
    return (holder.name.isEmpty() ? QByteArray("a program") : holder.name) + " (" +
           QByteArray::number(holder.pid) + ")";
}

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

std::optional<TPortHolder> LockFileHolder(const QString &file, qint64 self, const QString &proc,
                                          bool *stale)
{
    if (stale)
        *stale = false;
    QFile lock(file);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 pid = LockFileProcess(lock.read(LockFileLimit));
    // One that names nobody is being written, unless it has been so for long: a program that
    // ended between making and writing it left it behind.
    if (pid == 0) {
        const bool left = QFileInfo(file).lastModified().secsTo(QDateTime::currentDateTime()) >
                          UnwrittenLockSeconds;
        if (stale)
            *stale = left;
        return left ? std::nullopt : std::optional<TPortHolder>(TPortHolder{});
    }
    if (pid == self)
        return std::nullopt;
    if (!ProcessAlive(pid)) {
        if (stale)
            *stale = true;
        return std::nullopt;
    }
    return TPortHolder{pid, ProcessName(pid, proc)};
}

QByteArray ProcessName(qint64 pid, const QString &proc)
{
    return ReadSmallFile(proc + '/' + QString::number(pid) + QStringLiteral("/comm")).trimmed();
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 4711 00:1a:3 0 EOF", the file as its
// file system's major and minor in hexadecimal and its inode; a lock waited for has "->".
qint64 FlockHolder(dev_t fileSystem, ino_t inode, const QString &proc)
{
    QFile locks(proc + QStringLiteral("/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray file = QByteArray::number(major(fileSystem), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(fileSystem), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(inode));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return fields[4].toLongLong();
    }
    return 0;
}

QList<TPortHolder> OpenHolders(dev_t device, qint64 self, const QString &proc)
{
    QList<TPortHolder> holders;
    const qint64 ptyIndex = PseudoTerminalIndex(device);
    const QStringList entries = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        const TOpenFiles files = OpenFilesOf(proc + '/' + entry, device, ptyIndex);
        if (files.device && !files.master)
            holders.append(TPortHolder{pid, ProcessName(pid, proc)});
    }
    return holders;
}

bool KnownTerminal(dev_t device, const QString &sys)
{
    if (PseudoTerminalIndex(device) >= 0)
        return true;
    const QString subsystem =
        QFileInfo(sys +
                  QStringLiteral("/dev/char/%1:%2/subsystem").arg(major(device)).arg(minor(device)))
            .symLinkTarget();
    return subsystem.endsWith(QStringLiteral("/tty"));
}

std::optional<TPortHolder> LockedBy(const QByteArray &path, qint64 self,
                                    const THolderPlaces &places)
{
    QSet<QString> seen;
    for (const QString &folder : places.lockFolders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real))
            continue;
        seen.insert(real);
        for (const QString &name : LockFileNames(path)) {
            if (const auto holder = LockFileHolder(real + '/' + name, self, places.proc))
                return holder;
        }
    }
    return std::nullopt;
}

std::optional<TPortHolder> OpenedBy(const QByteArray &path, qint64 self, const QString &proc)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    const qint64 locker = FlockHolder(info.st_dev, info.st_ino, proc);
    if (locker > 0 && locker != self)
        return TPortHolder{locker, ProcessName(locker, proc)};
    const QList<TPortHolder> holders = OpenHolders(info.st_rdev, self, proc);
    if (holders.isEmpty())
        return std::nullopt;
    return holders.constFirst();
}

std::optional<TPortHolder> VisibleHolder(const QByteArray &path, qint64 self,
                                         const THolderPlaces &places)
{
    if (const auto holder = LockedBy(path, self, places))
        return holder;
    return OpenedBy(path, self, places.proc);
}
