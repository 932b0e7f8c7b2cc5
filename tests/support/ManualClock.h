#pragma once
// A clock that tests set and advance by hand.

#include "platform/Clock.h"

class TManualClock final : public TClock {
public:
    double TimeOfDay() const override { return FMsecs / 86400000.0; }

    void SetMsecs(qint64 msecs) { FMsecs = msecs; }
    void Advance(qint64 msecs) { FMsecs += msecs; }
    qint64 Msecs() const { return FMsecs; }

private:
    qint64 FMsecs = 12 * 3600 * 1000;
};
