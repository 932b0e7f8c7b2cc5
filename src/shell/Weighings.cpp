#include "shell/Weighings.h"

#include <cmath>

namespace {

// The distance in display steps, rounded, so that binary fractions never tip a comparison.
qint64 Steps(double weight, double step)
{
    return std::llround(std::abs(weight) / step);
}

} // namespace

bool TWeighings::Report(const TScaleReading &reading)
{
    if (reading.overload || reading.underload || reading.checksumFailed)
        return false;
    const std::optional<TWeightNumber> number = WeightNumber(reading.value);
    if (!number)
        return false;
    const double weight = number->weight;
    const double step = std::pow(10.0, -double(number->decimals));
    if (reading.unit != FUnit) {
        FReported.reset();
        FUnit = reading.unit;
    }
    const bool atZero = Steps(weight, step) <= FSteps;
    if (FReported && (atZero || Steps(weight - *FReported, step) > FSteps))
        FReported.reset();
    if (FReported || !reading.stable || atZero)
        return false;
    FReported = weight;
    return true;
}
