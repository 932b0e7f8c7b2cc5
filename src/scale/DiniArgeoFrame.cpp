// Dini Argeo, two strings, each streamed or sent as the answer to a read command, ending in
// CR LF:
// - the standard string (READ):
//     [CC]HH,KK,PPPPPPPP,UM
//   CC the instrument's two-digit code, only on an RS-485 line; HH: ST stable, US not stable,
//   OL overload, UL underload (ER, a remote scale's error, carries no weight); KK: GS gross,
//   NT net; PPPPPPPP the weight in 8 characters with its sign and point (the width is not
//   relied on); UM the unit in 2 characters ("Kg", " g", " t", "lb").
// - the extended string (the 3590 and DFW indicators' technical manuals), which adds the scale
//   and the tare:
//     [CC]HH,B,LLLLLLLLLLUM,YYTTTTTTTTTTUM
//   HH as above; B the scale's number, one digit; the gross weight in 10 characters with its
//   sign and point, then its unit; YY "PT" for a preset or manual tare, two blanks otherwise;
//   the tare in 10 characters and its unit, the same as the weight's.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

namespace {

constexpr char States[] = "ST US OL UL";

// The state header without the RS-485 instrument code, if there is one.
QByteArrayView WithoutInstrumentCode(QByteArrayView header)
{
    constexpr qsizetype CodeLength = 2;
    constexpr qsizetype HeaderLength = 2;
    if (header.size() != CodeLength + HeaderLength)
        return header;
    for (qsizetype i = 0; i < CodeLength; ++i) {
        if (header[i] < '0' || header[i] > '9')
            return header;
    }
    return header.sliced(CodeLength);
}

bool IsScaleNumber(QByteArrayView field)
{
    return field.size() == 1 && field[0] >= '0' && field[0] <= '9';
}

// HH,B,<gross><unit>,<YY><tare><unit>
std::optional<TScaleReading> ReadExtended(const QByteArrayView (&parts)[4])
{
    constexpr qsizetype TareMarkLength = 2;
    const QByteArrayView tareField = parts[3];
    const QByteArrayView mark = tareField.first(std::min(TareMarkLength, tareField.size()));
    if (mark != "PT" && mark != "  ")
        return std::nullopt;
    const TWeightAndUnit gross = SplitWeightAndUnit(parts[2]);
    const TWeightAndUnit tare = SplitWeightAndUnit(tareField.sliced(TareMarkLength));
    const std::optional<QByteArray> value = WeightValue(gross.weight);
    const std::optional<QByteArray> tareValue = WeightValue(tare.weight);
    const QByteArrayView unit = TrimBlanks(gross.unit);
    if (!value || !tareValue || !IsUnitText(unit) || TrimBlanks(tare.unit) != unit)
        return std::nullopt;
    TScaleReading reading;
    reading.format = TScaleFormat::DiniArgeo;
    reading.value = *value;
    reading.unit = UnitBytes(unit);
    reading.kind = TScaleReading::TKind::Gross;
    reading.tare = *tareValue;
    if (!ReadStateHeader(WithoutInstrumentCode(parts[0]), States, value->startsWith('-'), reading))
        return std::nullopt;
    return reading;
}

} // namespace

std::optional<TScaleReading> ReadDiniArgeo(QByteArrayView frame)
{
    constexpr qsizetype CommaAt = 2;
    constexpr qsizetype CodedCommaAt = 4;
    const auto commaAt = [frame](qsizetype i) { return frame.size() > i && frame[i] == ','; };
    if (!commaAt(CommaAt) && !commaAt(CodedCommaAt))
        return std::nullopt;
    const std::optional<QByteArrayView> line = LineText(frame);
    if (!line)
        return std::nullopt;
    constexpr qsizetype MaxParts = 4;
    QByteArrayView parts[MaxParts];
    if (SplitAt(*line, ',', parts, MaxParts) != MaxParts)
        return std::nullopt;
    if (IsScaleNumber(parts[1]))
        return ReadExtended(parts);
    return ReadHeaderedFields(TScaleFormat::DiniArgeo,
                              {WithoutInstrumentCode(parts[0]), parts[1], parts[2], parts[3]},
                              States);
}
