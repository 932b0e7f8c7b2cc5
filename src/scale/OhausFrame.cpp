// Ohaus's print format, the answer to IP (print now) and SP (print when stable), each sent with
// CR LF, and what the print key or automatic printing sends:
//   <sign> <weight> <unit> [?] [legend] CR LF
// The columns differ between models (the Defender 3000: sign or blank, a blank, the weight in 7
// right-aligned, a blank, the unit in 5, "?" or blank, the legend in 3; the Explorer: the
// weight in 10, the unit in 5, then "?" and the legend apart), so blanks separate the parts
// and only these rules hold:
// - the line starts with the sign column: "-" or a blank (so that a line cut inside its
//   number is no frame);
// - the unit is one of the known units (the format has no other mark of a weight);
// - "?" while not stable, possibly joined to the legend ("?NET");
// - the legend: G (B/G) gross, NET (N) net, T tare, or none; any other (TOTAL, a time of day)
//   is no weight reading.

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

#include <algorithm>
#include <iterator>

namespace {

struct TLegend {
    const char *text;
    TScaleReading::TKind kind;
};

const TLegend Legends[] = {
    {"", TScaleReading::TKind::Unknown},  {"G", TScaleReading::TKind::Gross},
    {"B/G", TScaleReading::TKind::Gross}, {"N", TScaleReading::TKind::Net},
    {"NET", TScaleReading::TKind::Net},   {"T", TScaleReading::TKind::Tare},
};

const TLegend *FindLegend(QByteArrayView text)
{
    const auto found =
        std::find_if(std::begin(Legends), std::end(Legends), [text](const TLegend &l) {
            return text.compare(QByteArrayView(l.text), Qt::CaseInsensitive) == 0;
        });
    return found == std::end(Legends) ? nullptr : found;
}

} // namespace

std::optional<TScaleReading> ReadOhaus(QByteArrayView frame)
{
    if (frame.isEmpty() || (frame[0] != ' ' && frame[0] != '-'))
        return std::nullopt;
    const std::optional<QByteArrayView> line = LineText(frame);
    if (!line)
        return std::nullopt;
    const TWeightAndUnit field = SplitWeightAndUnit(*line);
    std::optional<QByteArray> value = WeightValue(field.weight);
    if (!value || !field.unit.startsWith(' '))
        return std::nullopt;

    // the unit, "?" and the legend
    QByteArrayView rest = TrimBlanks(field.unit);
    qsizetype unitLength = 0;
    while (unitLength < rest.size() && rest[unitLength] != ' ' && rest[unitLength] != '?')
        ++unitLength;
    const QByteArrayView unit = rest.first(unitLength);
    rest = TrimBlanks(rest.sliced(unitLength));
    const bool moving = rest.startsWith('?');
    if (moving)
        rest = TrimBlanks(rest.sliced(1));
    const TLegend *legend = FindLegend(rest);
    if (!IsKnownUnit(unit) || !legend)
        return std::nullopt;

    TScaleReading reading;
    reading.format = TScaleFormat::Ohaus;
    reading.value = *value;
    reading.unit = UnitBytes(unit);
    reading.stable = !moving;
    reading.kind = legend->kind;
    return reading;
}
