#include "platform/Clock.h"

#include <QTime>
#include <cmath>

namespace {
constexpr double MsecsPerDay = 86400000.0;
}

double TSystemClock::TimeOfDay() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / MsecsPerDay;
}

qint64 MsecsOfDay(double timeOfDay)
{
    return qint64(std::llround(timeOfDay * MsecsPerDay));
}
