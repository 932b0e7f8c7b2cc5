#pragma once
// A clock that tests set and advance by hand. Its day is 2024-05-06, in Central European
// Summer Time (+02:00) unless a test changes the offset, as the clocks do when summer time
// begins or ends.

#include "platform/Clock.h"

class TManualClock final : public TClock {
public:
    static constexpr qint64 MsecsPerDay = 86400000;
    static constexpr qint64 Day = 19849; // 2024-05-06, in days since 1970-01-01
    static constexpr qint64 SummerOffsetMsecs = 2 * 3600 * 1000;

    qint64 LocalMsecs() const override { return Day * MsecsPerDay + FMsecs; }
    qint64 UtcOffsetMsecs(qint64) const override { return FOffsetMsecs; }

    void SetMsecs(qint64 msecs) { FMsecs = msecs; }
    void Advance(qint64 msecs) { FMsecs += msecs; }
    qint64 Msecs() const { return FMsecs; }
    void SetUtcOffsetMsecs(qint64 msecs) { FOffsetMsecs = msecs; }

private:
    qint64 FMsecs = 12 * 3600 * 1000;
    qint64 FOffsetMsecs = SummerOffsetMsecs;
};
