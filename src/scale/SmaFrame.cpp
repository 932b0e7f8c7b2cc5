// SMA SCP-01 (Scale Manufacturers Association), the answer to LF W CR and its kin, 20 bytes:
//   LF s r n m f <weight, 10> <unit, 3> CR
// - s: Z centre of zero, O over capacity, U under capacity, E zero error, T tare error, I (one
//   maker) another error, blank none of these
// - r: range, "1" to "9" ("1" for a single-range scale)
// - n: G gross, T tare, N net; g and n the high-resolution gross and net
// - m: M in motion, blank stable; f reserved (blank)
// - the weight right-aligned with its sign and point; dashes when an error leaves no weight,
//   which is no reading here
// Example: LF " 1G  " "     5.025" "lb " CR.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

#include <cstring>

namespace {

constexpr qsizetype FrameLength = 20;
constexpr qsizetype WeightAt = 6;
constexpr qsizetype WeightLength = 10;
constexpr qsizetype UnitAt = WeightAt + WeightLength;
constexpr qsizetype UnitLength = 3;

bool Is(char c, const char *set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

TScaleReading::TKind Kind(char code)
{
    switch (code) {
    case 'G':
    case 'g':
        return TScaleReading::TKind::Gross;
    case 'N':
    case 'n':
        return TScaleReading::TKind::Net;
    default:
        return TScaleReading::TKind::Tare;
    }
}

} // namespace

std::optional<TScaleReading> ReadSma(QByteArrayView frame)
{
    if (frame.size() != FrameLength || frame[0] != '\n' || frame[FrameLength - 1] != '\r')
        return std::nullopt;
    const char status = frame[1];
    const char range = frame[2];
    const char kind = frame[3];
    const char motion = frame[4];
    const char reserved = frame[5];
    if (!Is(status, "ZOUETI ") || range < '1' || range > '9' || !Is(kind, "GTNgn") ||
        !Is(motion, "M ") || reserved < ' ' || reserved > '~')
        return std::nullopt;
    std::optional<QByteArray> value = WeightValue(frame.sliced(WeightAt, WeightLength));
    const QByteArrayView unit = TrimBlanks(frame.sliced(UnitAt, UnitLength));
    if (!value || (!unit.isEmpty() && !IsUnitText(unit)))
        return std::nullopt;

    TScaleReading reading;
    reading.format = TScaleFormat::Sma;
    reading.value = *value;
    reading.unit = UnitBytes(unit);
    reading.stable = motion == ' ';
    reading.kind = Kind(kind);
    reading.overload = status == 'O';
    reading.underload = status == 'U';
    return reading;
}
