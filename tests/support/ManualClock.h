#pragma once
// A clock that tests set and advance by hand. Its day is 2024-05-06, a day without a change
// of summer time.

#include "platform/Clock.h"

class TManualClock final : public TClock {
public:
    static constexpr qint64 MsecsPerDay = 86400000;
    static constexpr qint64 Day = 19849; // 2024-05-06, in days since 1970-01-01

    qint64 LocalMsecs() const override { return Day * MsecsPerDay + FMsecs; }

    void SetMsecs(qint64 msecs) { FMsecs = msecs; }
    void Advance(qint64 msecs) { FMsecs += msecs; }
    qint64 Msecs() const { return FMsecs; }

private:
    qint64 FMsecs = 12 * 3600 * 1000;
};
