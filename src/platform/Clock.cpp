#include "platform/Clock.h"

#include <cmath>
#include <ctime>

namespace {

constexpr qint64 MsecsPerDay = 86400000;

// The zone's offset at the second that a thread's clock read last.
struct TOffset {
    time_t second = -1;
    long seconds = 0;
};

TOffset &LastOffset()
{
    thread_local TOffset offset;
    return offset;
}

long OffsetAt(time_t second)
{
    tm local{};
    ::localtime_r(&second, &local);
    return local.tm_gmtoff;
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

} // namespace

// localtime_r reads the time zone once; QTime::currentTime() looks the zone file up again on
// every call, and a streaming line asks for the time hundreds of times a second. The zone's
// offset only changes on a whole second, so each thread asks for it once a second.
qint64 TSystemClock::LocalMsecs() const
{
    TOffset &offset = LastOffset();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != offset.second)
        offset = {now.tv_sec, OffsetAt(now.tv_sec)};
    return (qint64(now.tv_sec) + offset.seconds) * 1000 + now.tv_nsec / 1000000;
}

// A time read within the thread's last second had that second's offset, which is what a
// record asks for with every line. Any other time is looked up: the offset at the local time
// taken as UTC less the recent offset, checked once more, settles even next to a change.
qint64 TSystemClock::UtcOffsetMsecs(qint64 localMsecs) const
{
    const TOffset &last = LastOffset();
    const qint64 localSecond = FloorDiv(localMsecs, 1000);
    if (last.second >= 0 && localSecond - last.seconds == qint64(last.second))
        return qint64(last.seconds) * 1000;
    long offset = last.seconds;
    for (int round = 0; round < 2; ++round)
        offset = OffsetAt(time_t(localSecond - offset));
    return qint64(offset) * 1000;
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
