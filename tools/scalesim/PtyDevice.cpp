/*
 * Offers a pseudo-terminal as the simulator's end of a serial line, holding both the master and
 * the slave open. The constructor sets the slave raw and then starts an inotify watch, from which
 * TakeOpened learns that the path was opened. PeerLine reads back the line settings in force on
 * the slave. HangUp closes the descriptors and marks them -1, so the destructor can follow Unplug
 * without closing them twice.
 */
#include "scalesim/PtyDevice.h"

// termios2 reads the exact rate, also the ones without a B constant, so this file uses the
// kernel's terminal structures instead of the C library's.
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called before another call can overwrite the failure's value.
std::runtime_error SystemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void MakeRaw(int descriptor, const TSimLine &line)
{
    termios2 tio{};
    if (::ioctl(descriptor, TCGETS2, &tio) != 0)
        throw SystemError("cannot read the terminal settings");
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // BOTHER lies within the CBAUD bits, so the old rate is cleared first; the kernel then takes
    // the rate from c_ospeed as a plain number.
    tio.c_cflag &= ~(CSIZE | PARENB | CBAUD | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (line.stopTenths > 10 ? CSTOPB : 0);
    tio.c_ispeed = tio.c_ospeed = unsigned(line.baud);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(descriptor, TCSETS2, &tio) != 0)
        throw SystemError("cannot set the terminal settings");
}

} // namespace

TPtyDevice::TPtyDevice(const TSimLine &initial)
{
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FMaster < 0)
        throw SystemError("cannot create a pseudo-terminal");
    char path[256];
    if (::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0 ||
        ::ptsname_r(FMaster, path, sizeof path) != 0) {
        // The destructor does not run when the constructor throws, so the descriptors are closed
        // here.
        HangUp();
        throw SystemError("cannot unlock the pseudo-terminal");
    }
    FPath = path;
    FSlave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlave < 0) {
        HangUp();
        throw SystemError("cannot open " + FPath);
    }
    MakeRaw(FSlave, initial);
    // watched only from here on: the simulator's own open is not the console's
    FWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FWatch >= 0 && ::inotify_add_watch(FWatch, path, IN_OPEN) < 0) {
        ::close(FWatch);
        // A failed watch is no error: TakeOpened then returns false from here on.
        FWatch = -1;
    }
}

bool TPtyDevice::TakeOpened()
{
    bool opened = false;
    alignas(inotify_event) char events[4096];
    ssize_t got;
    // Reads until the queue is empty, so many opens between two calls count as one.
    while (FWatch >= 0 && (got = ::read(FWatch, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            opened = opened || (event->mask & IN_OPEN);
            // Events vary in length: len bytes of name may follow the fixed part.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (!opened)
        return false;
    const auto now = std::chrono::steady_clock::now();
    const bool again = FLastOpen != std::chrono::steady_clock::time_point{} &&
                       now - FLastOpen < std::chrono::milliseconds(SameOpenMs);
    // Updated even for an ignored open, so a run of opens, each within SameOpenMs of the one
    // before, is reported once.
    FLastOpen = now;
    return !again;
}

TPtyDevice::~TPtyDevice()
{
    HangUp();
}

TSimLine TPtyDevice::PeerLine(const TSimLine &format) const
{
    TSimLine line = format;
    termios2 tio{};
    // on a master the terminal requests act on the slave's settings
    if (FMaster < 0 || ::ioctl(FMaster, TCGETS2, &tio) != 0)
        return line;
    line.baud = int(tio.c_ospeed);
    // MakeRaw turns 15 tenths into CSTOPB too, so they come back as 20. Fields not set here stay
    // as passed in.
    line.stopTenths = (tio.c_cflag & CSTOPB) ? 20 : 10;
    return line;
}

void TPtyDevice::HangUp()
{
    if (FWatch >= 0)
        ::close(FWatch);
    FWatch = -1;
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
    FSlave = FMaster = -1;
}

void TPtyDevice::Unplug()
{
    const bool hungUp = FSlave >= 0 && ::ioctl(FSlave, TIOCVHANGUP) == 0;
    // Saved because the closes in HangUp may change errno. The descriptors are closed even when
    // the hangup failed, and only then is the failure thrown.
    const int error = errno;
    HangUp();
    if (!hungUp) {
        errno = error;
        throw SystemError("cannot hang the terminal up");
    }
}

bool TPtyDevice::CanUnplug()
{
    // Process 0 means the caller itself. Version 3 spreads the capabilities over 32-bit words:
    // number 21, CAP_SYS_ADMIN, is bit 21 of word 0.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_SYS_ADMIN / 32].effective & (1u << (CAP_SYS_ADMIN % 32))) != 0;
}
