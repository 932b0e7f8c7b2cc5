#include "support/ProcessStats.h"

#include <QFile>
#include <QList>
#include <sys/resource.h>
#include <unistd.h>

namespace ProcessStats {

double SelfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

namespace {

// utime + stime of a /proc stat file.
double StatCpuSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name may hold blanks; the fields after its closing bracket are fixed.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

} // namespace

double CpuSeconds(qint64 pid)
{
    return StatCpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid));
}

double MainThreadCpuSeconds(qint64 pid)
{
    return StatCpuSeconds(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
}

namespace {

// A field of /proc/<pid>/status in KiB, e.g. "VmRSS:".
qint64 StatusKiB(qint64 pid, const QByteArray &field)
{
    QFile file(pid ? QStringLiteral("/proc/%1/status").arg(pid)
                   : QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).simplified().split(' ').first().toLongLong();
    return -1;
}

} // namespace

qint64 ResidentKiB(qint64 pid)
{
    return StatusKiB(pid, "VmRSS:");
}

qint64 PeakResidentKiB(qint64 pid)
{
    return StatusKiB(pid, "VmHWM:");
}

} // namespace ProcessStats
