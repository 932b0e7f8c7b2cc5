#include "session/WeightTrend.h"

#include "text/RecordFormat.h"

#include <algorithm>

namespace {

// No scale sends more decimals than a double keeps; the point stores them in a byte.
constexpr int MaxDecimals = 9;

TTrendState StateOf(const TScaleReading &reading)
{
    if (reading.overload)
        return TTrendState::tsOverload;
    if (reading.underload)
        return TTrendState::tsUnderload;
    return reading.stable ? TTrendState::tsStable : TTrendState::tsMoving;
}

bool HasWeight(TTrendState state)
{
    return state == TTrendState::tsStable || state == TTrendState::tsMoving;
}

} // namespace

bool TWeightTrend::Add(const TScaleReading &reading, qint64 atMsecs)
{
    if (reading.checksumFailed)
        return false;
    TTrendPoint point;
    point.state = StateOf(reading);
    if (HasWeight(point.state)) {
        const std::optional<TWeightNumber> weight = WeightNumber(reading.value);
        if (!weight)
            return false;
        point.weight = weight->weight;
        point.decimals = qint8(std::min(weight->decimals, MaxDecimals));
    }
    point.atMsecs = atMsecs;
    // Overload frames often carry no unit; they belong to the trace they interrupt.
    if (!reading.unit.isEmpty() && reading.unit != FUnit) {
        if (!FUnit.isEmpty() || !FPoints.empty())
            Clear();
        FUnit = reading.unit;
    }
    FPoints.push_back(point);
    DropOld();
    return true;
}

void TWeightTrend::Clear()
{
    FPoints.clear();
    FUnit.clear();
    ++FGeneration;
}

void TWeightTrend::DropOld()
{
    const qint64 oldest = FPoints.back().atMsecs - LongestSpanMsecs;
    while (FPoints.size() > Capacity || FPoints.front().atMsecs < oldest)
        FPoints.pop_front();
}

TTrendSummary TWeightTrend::Summary(qint64 fromMsecs) const
{
    TTrendSummary summary;
    auto first =
        std::partition_point(FPoints.cbegin(), FPoints.cend(),
                             [fromMsecs](const TTrendPoint &p) { return p.atMsecs < fromMsecs; });
    if (first == FPoints.cend())
        return summary;
    summary.current = FPoints.back();
    for (auto p = first; p != FPoints.cend(); ++p) {
        if (!HasWeight(p->state))
            continue;
        summary.lowest = std::min(summary.lowest.value_or(p->weight), p->weight);
        summary.highest = std::max(summary.highest.value_or(p->weight), p->weight);
        summary.decimals = std::max(summary.decimals, p->decimals);
    }
    auto isStable = [](const TTrendPoint &p) { return p.state == TTrendState::tsStable; };
    auto lastStable = std::find_if(FPoints.crbegin(), std::make_reverse_iterator(first), isStable);
    if (lastStable == std::make_reverse_iterator(first))
        return summary;
    double low = lastStable->weight;
    double high = low;
    for (auto p = lastStable; p != FPoints.crend() && isStable(*p); ++p) {
        low = std::min(low, p->weight);
        high = std::max(high, p->weight);
    }
    summary.stableSpread = high - low;
    return summary;
}

QByteArray TWeightTrend::Csv() const
{
    QByteArray csv("time,value,unit,state\n");
    csv.reserve(csv.size() + qsizetype(FPoints.size()) * 48);
    for (const TTrendPoint &point : FPoints) {
        const QByteArray value = HasWeight(point.state) ? TrendValueText(point) : QByteArray();
        csv += FormatLocalTime(point.atMsecs) + ',' + value + ',' + FUnit + ',' +
               TrendStateName(point.state) + '\n';
    }
    return csv;
}

QByteArray TrendValueText(const TTrendPoint &point)
{
    switch (point.state) {
    case TTrendState::tsOverload:
        return "OL";
    case TTrendState::tsUnderload:
        return "UL";
    default:
        return QByteArray::number(point.weight, 'f', point.decimals);
    }
}

QByteArray TrendStateName(TTrendState state)
{
    static const char *const names[] = {"stable", "moving", "overload", "underload"};
    return names[int(state)];
}
