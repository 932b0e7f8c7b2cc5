#pragma once
// What the system tells of a process: its CPU time and its resident memory.

#include <QtGlobal>

namespace ProcessStats {

// User plus system CPU seconds of this process, all its threads.
double SelfCpuSeconds();
// User plus system CPU seconds of any process, from /proc; negative when it is gone.
double CpuSeconds(qint64 pid);
// The same of the process's main thread alone, the one that runs its event loop.
double MainThreadCpuSeconds(qint64 pid);
// Resident memory in KiB (VmRSS) of a process, this one by default; negative when it is gone.
qint64 ResidentKiB(qint64 pid = 0);
// The most resident memory the process has had (VmHWM), as ResidentKiB.
qint64 PeakResidentKiB(qint64 pid = 0);

} // namespace ProcessStats
