#include "shell/Weighings.h"

#include <cmath>

namespace {

// One unit of the value's last decimal: 0.01 for "12.50", 1 for "1250".
double DisplayStep(const QByteArray &value)
{
    const qsizetype point = value.indexOf('.');
    return point < 0 ? 1.0 : std::pow(10.0, -double(value.size() - point - 1));
}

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
    bool number = false;
    const double weight = reading.value.toDouble(&number);
    if (!number)
        return false;
    const double step = DisplayStep(reading.value);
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
