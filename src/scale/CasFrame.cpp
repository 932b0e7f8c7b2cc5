// CAS's own 22-byte format, streamed by its indicators, ending in CR LF:
//   "ST,GS," <device ID> <lamp byte> "," <weight, 8> " " <unit, 2> CR LF
// ST stable, US not stable, OL overload; GS gross, NT net. The device ID is one byte ("1" is
// 0x31); the lamp byte has bit 7 set and repeats the lamps (bit 6 stable, bit 2 gross, bit 1
// tare, bit 0 zero; bit 5 differs between models), so the headers are read instead. The weight
// keeps its point ("000013.5"); the unit is "kg" or " t".

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

std::optional<TScaleReading> ReadCas(QByteArrayView frame)
{
    constexpr qsizetype FrameLength = 22;
    constexpr qsizetype CommaAt = 2;
    if (frame.size() != FrameLength || frame[CommaAt] != ',')
        return std::nullopt;
    const std::optional<QByteArrayView> line = LineText(frame);
    if (!line)
        return std::nullopt;
    constexpr qsizetype MaxParts = 4;
    QByteArrayView parts[MaxParts];
    constexpr qsizetype DeviceLength = 2;
    if (SplitAt(*line, ',', parts, MaxParts) != MaxParts || parts[2].size() != DeviceLength)
        return std::nullopt;
    const TWeightAndUnit field = SplitWeightAndUnit(parts[3]);
    return ReadHeaderedFields(TScaleFormat::Cas, {parts[0], parts[1], field.weight, field.unit},
                              "ST US OL");
}
