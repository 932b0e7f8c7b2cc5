#include "platform/Clock.h"

#include <cmath>
#include <ctime>

namespace {
constexpr double MsecsPerDay = 86400000.0;
}

// localtime_r reads the time zone once; QTime::currentTime() looks the zone file up again on
// every call, and a streaming line asks for the time hundreds of times a second.
double TSystemClock::TimeOfDay() const
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const qint64 seconds = (qint64(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
    return double(seconds * 1000 + now.tv_nsec / 1000000) / MsecsPerDay;
}

qint64 MsecsOfDay(double timeOfDay)
{
    return qint64(std::llround(timeOfDay * MsecsPerDay));
}
