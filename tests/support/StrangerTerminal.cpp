/*
 * Claims one pseudo-terminal number by opening controlling sides until the kernel gives the wanted
 * path, then opens the terminal side as well. The constructor ends with both descriptors open or
 * both at -1, and the other methods test for that before using them. Both sides are non-blocking,
 * so collecting output does not wait for more.
 */
#include "support/StrangerTerminal.h"

#include <QList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A new pseudo-terminal's controlling side, unlocked; -1 when none is left.
int OpenMaster()
{
    // O_NOCTTY keeps it from becoming the test's controlling terminal, and O_CLOEXEC from staying
    // open in programs the test starts.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master >= 0 && (::grantpt(master) != 0 || ::unlockpt(master) != 0)) {
        ::close(master);
        return -1;
    }
    return master;
}

QByteArray SlaveName(int master)
{
    const char *name = ::ptsname(master);
    return name ? QByteArray(name) : QByteArray();
}

} // namespace

// The kernel gives the lowest free number: those below the one wanted are held until it comes.
TStrangerTerminal::TStrangerTerminal(const QByteArray &path, int attempts)
{
    QList<int> passed;
    // A miss stays open, since closing it would let the kernel hand out the same number again:
    // with 3, 4 and 5 free and 5 wanted, 3 and 4 are held first.
    for (int i = 0; i < attempts && FMaster < 0; ++i) {
        const int master = OpenMaster();
        if (master < 0)
            break;
        if (SlaveName(master) == path)
            FMaster = master;
        else
            passed.append(master);
    }
    for (const int master : passed)
        ::close(master);
    if (FMaster < 0)
        return;
    FSlave = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FSlave < 0) {
        ::close(FMaster);
        FMaster = -1;
    }
}

TStrangerTerminal::~TStrangerTerminal()
{
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
}

termios TStrangerTerminal::Settings() const
{
    termios settings{};
    if (FSlave >= 0)
        ::tcgetattr(FSlave, &settings);
    return settings;
}

QByteArray TStrangerTerminal::Written()
{
    QByteArray written;
    char chunk[4096];
    for (;;) {
        // Once the buffer is empty the non-blocking read gives -1 with EAGAIN, which ends the
        // loop.
        const ssize_t got = FMaster >= 0 ? ::read(FMaster, chunk, sizeof chunk) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return written;
        written.append(chunk, qsizetype(got));
    }
}

bool SameModes(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

bool SameTermios(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && a.c_ispeed == b.c_ispeed &&
           a.c_ospeed == b.c_ospeed;
}
