#include "platform/Clock.h"

#include <cmath>
#include <ctime>

namespace {
constexpr qint64 MsecsPerDay = 86400000;
}

// localtime_r reads the time zone once; QTime::currentTime() looks the zone file up again on
// every call, and a streaming line asks for the time hundreds of times a second. The zone's
// offset only changes on a whole second, so each thread asks for it once a second.
qint64 TSystemClock::LocalMsecs() const
{
    struct TOffset {
        time_t second = -1;
        long seconds = 0;
    };
    thread_local TOffset offset;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != offset.second) {
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        offset = {now.tv_sec, local.tm_gmtoff};
    }
    return (qint64(now.tv_sec) + offset.seconds) * 1000 + now.tv_nsec / 1000000;
}

double TClock::TimeOfDay() const
{
    return TimeOfDayOf(LocalMsecs());
}

double TimeOfDayOf(qint64 localMsecs)
{
    const qint64 msecs = localMsecs % MsecsPerDay;
    return double(msecs < 0 ? msecs + MsecsPerDay : msecs) / double(MsecsPerDay);
}

qint64 MsecsOfDay(double timeOfDay)
{
    return qint64(std::llround(timeOfDay * double(MsecsPerDay)));
}
