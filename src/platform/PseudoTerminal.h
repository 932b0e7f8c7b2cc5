#pragma once
// Pseudo-terminal slaves told by their character-device numbers, which the kernel's device
// list fixes: so a socat link or any other name for the same device is recognised too.

#include <QtGlobal>
#include <sys/types.h>

// The N of /dev/pts/N that the device `device` (st_rdev) is: a Unix98 slave (majors 136 to
// 143); -1 for any other device.
qint64 PseudoTerminalIndex(dev_t device);
// A pseudo-terminal's slave: a Unix98 one, or an old BSD-style ttyp device (major 3).
bool PseudoTerminalDevice(dev_t device);
