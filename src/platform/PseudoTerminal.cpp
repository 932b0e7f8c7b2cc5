#include "platform/PseudoTerminal.h"

#include <sys/sysmacros.h>

namespace {

constexpr unsigned UnixSlaveMajor = 136;
constexpr unsigned UnixSlaveMajors = 8;
constexpr unsigned BsdSlaveMajor = 3;

} // namespace

qint64 PseudoTerminalIndex(dev_t device)
{
    const unsigned number = major(device);
    if (number < UnixSlaveMajor || number >= UnixSlaveMajor + UnixSlaveMajors)
        return -1;
    return qint64(number - UnixSlaveMajor) * 256 + minor(device);
}

bool PseudoTerminalDevice(dev_t device)
{
    return PseudoTerminalIndex(device) >= 0 || major(device) == BsdSlaveMajor;
}
