#include "platform/Clock.h"

#include <cmath>
#include <ctime>

namespace {
constexpr qint64 MsecsPerDay = 86400000;
}

// localtime_r reads the time zone once; QTime::currentTime() looks the zone file up again on
// every call, and a streaming line asks for the time hundreds of times a second.
qint64 TSystemClock::LocalMsecs() const
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return (qint64(now.tv_sec) + local.tm_gmtoff) * 1000 + now.tv_nsec / 1000000;
}

double TSystemClock::TimeOfDay() const
{
    const qint64 msecs = LocalMsecs() % MsecsPerDay;
    return double(msecs < 0 ? msecs + MsecsPerDay : msecs) / double(MsecsPerDay);
}

qint64 MsecsOfDay(double timeOfDay)
{
    return qint64(std::llround(timeOfDay * double(MsecsPerDay)));
}
