#pragma once
// Who holds a serial device, read from what the system shows without touching the device: the
// UUCP lock files of the lock folder, the advisory locks of /proc/locks and the open files of
// /proc/*/fd. A pseudo-terminal's far end (the program that holds its master side, such as a
// scale simulator that keeps the line up) is the line's other party, not a holder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// A program that holds a device: its process id and its name; pid 0 where nobody is known.
struct TPortHolder {
    qint64 pid = 0;
    QByteArray name; // the process's own name (/proc/PID/comm), in the system's encoding

    bool Known() const { return pid > 0; }
};

// The holder as the serial layer's English names it: "picocom (4711)", "a program (4711)"
// where its name cannot be read, "another program" where nobody is known.
QByteArray HolderText(const TPortHolder &holder);

// Where the system shows what it knows; tests give trees of their own.
struct THolderPlaces {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    // Read in order; the first that this user may write is where the console's own lock goes.
    QStringList lockFolders{QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};
};

// The process a UUCP lock file names: the ten-character ASCII form ("      4711\n"), any
// ASCII form whose first line is the number (Qt's "4711\nprogram\nhost\n"), or the old binary
// form of four bytes. 0 when it names none (empty, unreadable, being written).
qint64 LockFileProcess(const QByteArray &content);
// The content of this process's own lock file: the ten-character form and a line end.
QByteArray LockFileContent(qint64 pid);
// The lock file names that programs use for the device at `path` (its real path, e.g.
// "/dev/pts/3"): the base name as minicom and the FHS have it ("LCK..3") and the path below
// /dev with '/' turned into '_' as Qt has it ("LCK..pts_3"); one name where both agree.
QStringList LockFileNames(const QByteArray &path);
// The name under which the console writes its own lock for the device at `path`: the first of
// LockFileNames.
QString OwnLockFileName(const QByteArray &path);

// Whether process `pid` is running (one of another user's counts as running).
bool ProcessAlive(qint64 pid);
// The holder that the lock file at `file` names: none when there is no such file, or when it
// names `self` or a process that has ended (then `stale` is set, when given); a holder not
// known by name (pid 0) when it names nobody readable, as a file being written does, unless
// it has been so for over 30 s (stale as well).
std::optional<TPortHolder> LockFileHolder(const QString &file, qint64 self, const QString &proc,
                                          bool *stale = nullptr);

// The process's name from `proc`/PID/comm; empty when it cannot be read.
QByteArray ProcessName(qint64 pid, const QString &proc);
// The process that holds the advisory lock (flock) on the file (st_dev, st_ino), as
// `proc`/locks tells; 0 when none.
qint64 FlockHolder(dev_t fileSystem, ino_t inode, const QString &proc);
// The processes other than `self` that have the character device `device` (st_rdev) open,
// each once, by pid; a process that also holds the master side of that pseudo-terminal is
// its far end and left out. Processes whose descriptors this user may not read are not seen.
QList<TPortHolder> OpenHolders(dev_t device, qint64 self, const QString &proc);

// Whether the character device `device` (st_rdev) is a terminal, as sysfs (under `sys`)
// tells; pseudo-terminal slaves, which sysfs does not list, by their majors. False where
// nothing tells: only an open descriptor can tell then.
bool KnownTerminal(dev_t device, const QString &sys);
// The live process other than `self` whose lock file names the device at `path` (a real
// path), in any of the lock folders; none when no lock file holds it.
std::optional<TPortHolder> LockedBy(const QByteArray &path, qint64 self,
                                    const THolderPlaces &places = {});
// The process other than `self` that holds the advisory lock of the device at `path`, else
// one that has it open (see OpenHolders); none when no other program is seen with it.
std::optional<TPortHolder> OpenedBy(const QByteArray &path, qint64 self,
                                    const QString &proc = QStringLiteral("/proc"));
// What the system shows of the device at `path` (a real path) without opening it: a live
// lock file of another program, its advisory lock, a program that has it open; none when it
// is free as far as can be seen.
std::optional<TPortHolder> VisibleHolder(const QByteArray &path, qint64 self,
                                         const THolderPlaces &places = {});
