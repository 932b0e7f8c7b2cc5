#pragma once
// The local time of day, injectable so that tests control the clock.

#include <QtGlobal>

class TClock {
public:
    virtual ~TClock() = default;
    // The local date and time as milliseconds since 1970-01-01 00:00 local time: what a
    // session record is stamped with. Its remainder of a day is the time of day.
    virtual qint64 LocalMsecs() const = 0;
    // The offset from UTC, east positive, that this clock's zone had at a local date and time
    // that the clock gave: the UTC time is `localMsecs` less it.
    virtual qint64 UtcOffsetMsecs(qint64 localMsecs) const = 0;
    // The local time of day as a fraction of a day (date part 0).
    double TimeOfDay() const;
};

class TSystemClock final : public TClock {
public:
    qint64 LocalMsecs() const override;
    qint64 UtcOffsetMsecs(qint64 localMsecs) const override;
};

// The time of day, as a fraction of a day, of a local date and time in milliseconds.
double TimeOfDayOf(qint64 localMsecs);

// Milliseconds since midnight of a time of day, to the nearest whole millisecond.
qint64 MsecsOfDay(double timeOfDay);
