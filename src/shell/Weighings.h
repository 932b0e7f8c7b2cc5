#pragma once
// One value per weighing, as scale integrators' tools report a scale's weighings: the first
// stable reading of a load, then nothing until the load changes. A new weighing begins when
// the weight has moved more than a number of display steps from the weight last reported, or
// has come back within that many display steps of zero; a weight that close to zero is no
// weighing. A display step is one unit of the last decimal the scale sends.

#include "scale/ScaleReading.h"

#include <QByteArray>

#include <optional>

class TWeighings {
public:
    static constexpr int DefaultSteps = 10;

    explicit TWeighings(int steps = DefaultSteps) : FSteps(steps) {}

    // True for the reading that is a new weighing's first stable one. Readings without a
    // trusted number (overload, underload, a failed checksum) say nothing of the load.
    bool Report(const TScaleReading &reading);

private:
    int FSteps;
    std::optional<double> FReported;
    QByteArray FUnit;
};
