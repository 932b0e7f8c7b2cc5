#pragma once
// The readings of a session over time, as a technician watches a load cell for creep, drift
// and settling: each reading's time, weight and state, and what a span of them says (the
// current, lowest and highest weight, the spread of the last stable period). One unit per
// trace: a reading in another unit starts a new one. Bounded: the oldest readings go first.

#include "scale/ScaleReading.h"

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <optional>

enum class TTrendState : quint8 { tsStable, tsMoving, tsOverload, tsUnderload };

struct TTrendPoint {
    qint64 atMsecs = 0; // local time, as the session's clock gives it
    double weight = 0;  // meaningless for overload and underload
    qint8 decimals = 0; // as many as the scale sent
    TTrendState state = TTrendState::tsMoving;
};

// What the readings of a span say; a value the span has no reading for is empty.
struct TTrendSummary {
    std::optional<TTrendPoint> current;
    std::optional<double> lowest;
    std::optional<double> highest;
    // max - min of the latest unbroken run of stable readings that ends in the span
    std::optional<double> stableSpread;
    qint8 decimals = 0; // the most any reading of the span had
};

class TWeightTrend {
public:
    // An hour of a scale that sends ten readings a second, or six minutes of one that sends
    // five hundred: memory stays a few megabytes whatever the line does.
    static constexpr std::size_t Capacity = 200000;
    static constexpr qint64 LongestSpanMsecs = 60 * 60 * 1000;

    // Takes a reading that came at `atMsecs`. A reading without a number that is neither
    // overload nor underload, or whose checksum failed, says nothing to trust and is left out.
    // Returns whether the trace changed.
    bool Add(const TScaleReading &reading, qint64 atMsecs);
    // Starts a new, empty trace (another profile, another port).
    void Clear();

    const std::deque<TTrendPoint> &Points() const { return FPoints; }
    // The trace's unit as the scale sent it; empty when the readings carry none.
    const QByteArray &Unit() const { return FUnit; }
    // Changes with every new trace, so that a drawing can tell its trace is gone.
    quint64 Generation() const { return FGeneration; }

    TTrendSummary Summary(qint64 fromMsecs) const;

    // The whole trace as comma-separated values with a header line: local time (ISO 8601,
    // milliseconds), weight with the scale's decimals, unit, state.
    QByteArray Csv() const;

private:
    void DropOld();

    std::deque<TTrendPoint> FPoints;
    QByteArray FUnit;
    quint64 FGeneration = 0;
};

// The weight of a point as the scale wrote it ("-12.50"); "OL" or "UL" for the two states
// without a weight.
QByteArray TrendValueText(const TTrendPoint &point);
// "stable", "moving", "overload", "underload"
QByteArray TrendStateName(TTrendState state);
