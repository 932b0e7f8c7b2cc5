// MT-SICS, Mettler Toledo's standard interface command set: the answer to S (stable weight),
// SI and SIR (weight now) and SU (in the displayed unit), ending in CR LF:
//   "S S     100.00 g"   stable weight
//   "S D     100.02 g"   not stable (SI, SIR)
//   "S +" / "S -"        overload / underload, no number and nothing of motion
// The manuals show the weight right-aligned in a fixed field; its width is not relied on:
// any run of blanks separates the parts. "S I" (cannot execute now) and the error answers
// "ES", "ET", "EL" carry no weight. The weight is the balance's net weight, but the frame does
// not say whether a tare is set, so the kind stays unknown.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

std::optional<TScaleReading> ReadMtSics(QByteArrayView frame)
{
    if (frame.isEmpty() || frame[0] != 'S')
        return std::nullopt;
    const std::optional<QByteArrayView> line = LineText(frame);
    if (!line)
        return std::nullopt;
    constexpr qsizetype MaxParts = 4;
    QByteArrayView parts[MaxParts];
    const qsizetype count = SplitAtBlanks(*line, parts, MaxParts);
    if (count < 2 || count > MaxParts || (parts[0] != "S" && parts[0] != "SU"))
        return std::nullopt;

    TScaleReading reading;
    reading.format = TScaleFormat::MtSics;
    const QByteArrayView status = parts[1];
    if (count == 2 && (status == "+" || status == "-")) {
        reading.overload = status == "+";
        reading.underload = status == "-";
        reading.motionKnown = false;
        return reading;
    }
    if (count != MaxParts || (status != "S" && status != "D") || !IsUnitText(parts[3]))
        return std::nullopt;
    std::optional<QByteArray> value = WeightValue(parts[2]);
    if (!value)
        return std::nullopt;
    reading.value = *value;
    reading.unit = UnitBytes(parts[3]);
    reading.stable = status == "S";
    return reading;
}
