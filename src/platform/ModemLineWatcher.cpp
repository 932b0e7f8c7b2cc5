#include "platform/ModemLineWatcher.h"

#include <sys/ioctl.h>

namespace {
// Short enough that a lamp follows a handshake line without visible delay, long enough to
// keep an idle console idle.
constexpr int PollIntervalMs = 10;
} // namespace

TModemLineWatcher::TModemLineWatcher(int descriptor, QObject *parent)
    : QObject(parent), FDescriptor(descriptor)
{
    FSupported = Query(FLines);
    if (!FSupported)
        return;
    connect(&FTimer, &QTimer::timeout, this, &TModemLineWatcher::Poll);
    FTimer.start(PollIntervalMs);
}

bool TModemLineWatcher::Query(TModemLines &lines) const
{
    int bits = 0;
    if (::ioctl(FDescriptor, TIOCMGET, &bits) != 0)
        return false;
    lines.cts = bits & TIOCM_CTS;
    lines.dsr = bits & TIOCM_DSR;
    lines.rlsd = bits & TIOCM_CAR;
    return true;
}

void TModemLineWatcher::Poll()
{
    TModemLines now;
    if (!Query(now)) {
        // the device went away; the port learns it from its own I/O
        FTimer.stop();
        return;
    }
    if (now == FLines)
        return;
    FLines = now;
    emit Changed();
}
