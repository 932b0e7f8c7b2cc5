// A&D, two forms, each ending in CR LF (the indicators also allow a lone CR):
// - balances (the "A&D standard format" of the GC and HR-i manuals): a two-letter
//   header, a comma, the weight padded with its sign and zeros (9 characters with the point),
//   the unit in 3 characters:
//     "ST,+00123.45  g"   ST stable weight, QT stable count, US not stable, OL out of range
//   With comparison results on, a second header (LO, OK, HI, "--") and a comma follow the
//   first: "ST,OK,+0001.234 kg". Some models can send WT in place of ST.
// - indicators (the OP-05, AD-4402, AD-4404 and AD-4406 manuals; CAS and others offer it as
//   "AND 18 bytes"): the header, a second header GS gross, NT net or TR tare, the weight in 8
//   characters with its sign and point, and a 2-character unit:
//     "ST,GS,+0013.50kg"  "ST,TR,+00023.45kg"
//   Out of range (OL; LO on the AD-4402 and AD-4404) the digits are blank, the sign and point
//   kept: "OL,GS,+    .  kg" is an overload, "OL,GS,-    .  kg" an underload. CAS's manuals
//   show the weight without a sign ("13.5 kg" as 0,0,0,0,1,3,.,5) and other makers' indicators
//   stream it with blanks ("ST,GS,   245.5 g"): 8 characters and the 2-character unit exactly.
// Out of range carries a sign: "OL,-99999999 PC" is an underload. Widths are not relied on,
// except for the data without a sign. The balances' manuals show out of range as
// "OL,+9999999E+19" (or "-...E+19"): no weight and no unit, only the side.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

namespace {

// The indicators' data without a sign: the weight in 8 characters, the unit in 2.
constexpr qsizetype UnsignedWeightLength = 8;
constexpr qsizetype UnsignedDataLength = UnsignedWeightLength + 2;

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

// The indicators' second header; nothing for another field.
std::optional<TScaleReading::TKind> IndicatorKind(QByteArrayView field)
{
    if (field == "TR")
        return TScaleReading::TKind::Tare;
    return GrossOrNet(field);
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
    bool indicator = false;
    if (count == MaxParts) {
        const std::optional<TScaleReading::TKind> kind = IndicatorKind(parts[1]);
        indicator = kind.has_value();
        if (kind)
            reading.kind = *kind;
        else if (!IsComparison(parts[1]))
            return std::nullopt;
    } else if (count != 2) {
        return std::nullopt;
    }
    const QByteArrayView data = parts[count - 1];
    const bool hasSign = data.startsWith('+') || data.startsWith('-');
    if (!hasSign && !(indicator && data.size() == UnsignedDataLength))
        return std::nullopt;
    const bool negative = data.startsWith('-');
    if (parts[0] == "OL" && IsOutOfRangeMark(TrimBlanks(data))) {
        reading.overload = !negative;
        reading.underload = negative;
        reading.motionKnown = false;
        return reading;
    }
    const TWeightAndUnit field = hasSign ? SplitWeightAndUnit(data)
                                         : TWeightAndUnit{data.first(UnsignedWeightLength),
                                                          data.sliced(UnsignedWeightLength)};
    const std::optional<QByteArray> value = WeightValue(field.weight);
    const QByteArrayView unit = TrimBlanks(field.unit);
    if ((!value && !IsBlankWeight(field.weight)) || !IsUnitText(unit))
        return std::nullopt;
    reading.value = value.value_or(QByteArray());
    reading.unit = UnitBytes(unit);
    if (!ReadStateHeader(parts[0], "ST US QT WT OL LO", negative, reading))
        return std::nullopt;
    // blank digits only out of range
    if (!value && !reading.overload && !reading.underload)
        return std::nullopt;
    return reading;
}
