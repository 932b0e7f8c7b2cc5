#include "platform/StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the handler may touch: the first signal, and the pipe that wakes the loop.
volatile std::sig_atomic_t GCaught = 0;
volatile std::sig_atomic_t GWakeEnd = -1;

void OnStopSignal(int number)
{
    const int saved = errno;
    if (GCaught == 0)
        GCaught = number;
    const char byte = char(number);
    if (GWakeEnd >= 0) [[maybe_unused]]
        const ssize_t ignored = ::write(GWakeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TStopSignals::TStopSignals(std::initializer_list<int> numbers, QObject *parent) : QObject(parent)
{
    GCaught = 0;
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        FPipe[0] = FPipe[1] = -1;
    GWakeEnd = FPipe[1];
    if (FPipe[0] >= 0) {
        FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, &TStopSignals::Wake);
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : numbers) {
        TFormer former{number, {}};
        if (::sigaction(number, nullptr, &former.action) != 0 ||
            former.action.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) == 0)
            FFormer.push_back(former);
    }
}

TStopSignals::~TStopSignals()
{
    for (const TFormer &former : FFormer)
        ::sigaction(former.number, &former.action, nullptr);
    GWakeEnd = -1;
    FNotifier.reset();
    for (int &end : FPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

int TStopSignals::Caught() const
{
    return GCaught;
}

bool TStopSignals::Watches(int number) const
{
    return std::any_of(FFormer.begin(), FFormer.end(),
                       [number](const TFormer &former) { return former.number == number; });
}

void TStopSignals::Wake()
{
    char bytes[16];
    while (::read(FPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (FTold || GCaught == 0)
        return;
    FTold = true;
    emit Stopped(GCaught);
}
