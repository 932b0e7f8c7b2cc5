// A&D, two forms, each ending in CR LF:
// - balances (the "A&D standard format"): a two-letter header, a comma, the weight padded with
//   its sign and zeros (9 characters with the point), the unit in 3 characters:
//     "ST,+00123.45  g"   ST stable weight, QT stable count, US not stable, OL out of range
//   With comparison results on, a second header (LO, OK, HI, "--") and a comma follow the
//   first: "ST,OK,+0001.234 kg".
// - indicators (also offered by CAS and others as "AND 18 bytes"): the header, GS gross or
//   NT net, the signed weight in 8 characters and a 2-character unit:
//     "ST,GS,+0013.50kg"
// Out of range carries a sign: "OL,-99999999 PC" is an underload. Widths are not relied on.
// The balances' manuals show out of range as "OL,+9999999E+19" (or "-...E+19"): no weight and
// no unit, only the side.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

namespace {

bool IsComparison(QByteArrayView field)
{
    return field == "LO" || field == "OK" || field == "HI" || field == "--";
}

bool IsDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "+9999999E+19": a sign, digits, E, a sign, digits.
bool IsOutOfRangeMark(QByteArrayView data)
{
    const qsizetype e = data.indexOf('E');
    if (e < 2 || e + 2 >= data.size())
        return false;
    const QByteArrayView exponent = data.sliced(e + 1);
    return IsDigits(data.sliced(1, e - 1)) &&
           (exponent.startsWith('+') || exponent.startsWith('-')) && IsDigits(exponent.sliced(1));
}

} // namespace

std::optional<TScaleReading> ReadAnD(QByteArrayView frame)
{
    constexpr qsizetype CommaAt = 2;
    if (frame.size() <= CommaAt || frame[CommaAt] != ',')
        return std::nullopt;
    const std::optional<QByteArrayView> line = LineText(frame);
    if (!line)
        return std::nullopt;
    constexpr qsizetype MaxParts = 3;
    QByteArrayView parts[MaxParts];
    const qsizetype count = SplitAt(*line, ',', parts, MaxParts);
    TScaleReading reading;
    reading.format = TScaleFormat::AnD;
    if (count == MaxParts) {
        if (const auto kind = GrossOrNet(parts[1]))
            reading.kind = *kind;
        else if (!IsComparison(parts[1]))
            return std::nullopt;
    } else if (count != 2) {
        return std::nullopt;
    }
    const QByteArrayView data = parts[count - 1];
    if (!data.startsWith('+') && !data.startsWith('-'))
        return std::nullopt;
    if (parts[0] == "OL" && IsOutOfRangeMark(TrimBlanks(data))) {
        reading.overload = data.startsWith('+');
        reading.underload = !reading.overload;
        return reading;
    }
    const TWeightAndUnit field = SplitWeightAndUnit(data);
    std::optional<QByteArray> value = WeightValue(field.weight);
    const QByteArrayView unit = TrimBlanks(field.unit);
    if (!value || !IsUnitText(unit))
        return std::nullopt;
    reading.value = *value;
    reading.unit = UnitBytes(unit);
    if (!ReadStateHeader(parts[0], "ST US QT OL", reading))
        return std::nullopt;
    return reading;
}
