// Sartorius SBI output, 16 characters, the answer to ESC P or printed by the balance:
//   position 1 sign (+, -, blank); 2 blank (a digit on some models); 3-10 the weight with its
//   point, leading zeros as blanks; 11 blank; 12-14 the unit or blanks; 15-16 CR LF
// The 22-character form puts a 6-character ID code first: "N" net, "G" or "G#" gross, "T" tare
// (N1, T1, T2 with several tare memories; Qnt, Prc and the like name other values).
// - The manuals document no stability flag but leave the unit out while the weight is not
//   stable, so a frame without a unit reads as not stable.
// - Special codes in the weight columns: H (HH) overload, L (LL) underload; C calibration,
//   "Err ###" and dashes are no weight. In the 22-character form an ID code "Stat" carries
//   "High" or "Low" the same way, or an error.
// Either end, CR LF or a lone CR, is accepted.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

#include <algorithm>

namespace {

constexpr qsizetype DataLength = 14;
constexpr qsizetype IdLength = 6;
constexpr qsizetype WeightLength = 10;
constexpr qsizetype UnitAt = 11;
constexpr qsizetype UnitLength = 3;

TScaleReading::TKind KindOfId(QByteArrayView id)
{
    const QByteArrayView code = TrimBlanks(id);
    const auto is = [code](char letter) {
        // the letter alone, or with a memory number or "#"
        return code.size() <= 2 && code.startsWith(letter) &&
               (code.size() == 1 || code[1] == '#' || (code[1] >= '0' && code[1] <= '9'));
    };
    if (is('G'))
        return TScaleReading::TKind::Gross;
    if (is('N'))
        return TScaleReading::TKind::Net;
    if (is('T'))
        return TScaleReading::TKind::Tare;
    return TScaleReading::TKind::Unknown;
}

std::optional<TScaleReading> RangeReading(QByteArrayView code)
{
    TScaleReading reading;
    reading.format = TScaleFormat::Sartorius;
    reading.overload = code == "H" || code == "HH" || code == "High";
    reading.underload = code == "L" || code == "LL" || code == "Low";
    // the code stands for the whole frame: it says nothing of motion
    reading.motionKnown = false;
    if (!reading.overload && !reading.underload)
        return std::nullopt;
    return reading;
}

std::optional<TScaleReading> DataReading(QByteArrayView data, TScaleReading::TKind kind)
{
    const char sign = data[0];
    if ((sign != '+' && sign != '-' && sign != ' ') || data[WeightLength] != ' ')
        return std::nullopt;
    const QByteArrayView weight = data.first(WeightLength);
    const QByteArrayView unit = TrimBlanks(data.sliced(UnitAt, UnitLength));
    if (!unit.isEmpty() && !IsUnitText(unit))
        return std::nullopt;
    std::optional<QByteArray> value = WeightValue(weight);
    if (!value)
        return unit.isEmpty() ? RangeReading(TrimBlanks(weight)) : std::nullopt;
    TScaleReading reading;
    reading.format = TScaleFormat::Sartorius;
    reading.value = *value;
    reading.unit = UnitBytes(unit);
    reading.stable = !unit.isEmpty();
    reading.kind = kind;
    return reading;
}

} // namespace

std::optional<TScaleReading> ReadSartorius(QByteArrayView frame)
{
    const qsizetype size = frame.size();
    const bool plain = size == DataLength + 1 || size == DataLength + 2;
    const bool withId = size == IdLength + DataLength + 1 || size == IdLength + DataLength + 2;
    if (!plain && !withId)
        return std::nullopt;
    const std::optional<QByteArrayView> line = LineText(frame);
    if (!line || line->size() != (withId ? IdLength + DataLength : DataLength))
        return std::nullopt;
    if (!withId)
        return DataReading(*line, TScaleReading::TKind::Unknown);
    const QByteArrayView id = line->first(IdLength);
    if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= ' ' && c <= '~'; }))
        return std::nullopt;
    if (id.startsWith("Stat"))
        return RangeReading(TrimBlanks(line->sliced(IdLength)));
    return DataReading(line->sliced(IdLength), KindOfId(id));
}
