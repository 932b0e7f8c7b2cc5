// Dini Argeo's standard string, streamed or sent as the answer to READ (or R) CR LF:
//   [CC]HH,KK,PPPPPPPP,UM CR LF
// CC the instrument's two-digit code, only on an RS-485 line; HH: ST stable, US not stable, OL
// overload, UL underload (ER, a remote scale's error, carries no weight); KK: GS gross, NT net;
// PPPPPPPP the weight in 8 characters with its sign and point (the width is not relied on);
// UM the unit in 2 characters ("Kg", " g", " t", "lb").

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

namespace {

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
    return ReadHeaderedFields(TScaleFormat::DiniArgeo,
                              {WithoutInstrumentCode(parts[0]), parts[1], parts[2], parts[3]},
                              "ST US OL UL");
}
