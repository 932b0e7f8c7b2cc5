#include "scale/FrameFields.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Two bytes against a two-letter code, compared in place: a library call costs more than two
// bytes do, and every frame of a stream passes here.
bool IsCode(QByteArrayView two, const char *code)
{
    return two[0] == code[0] && two[1] == code[1];
}

} // namespace

std::optional<QByteArrayView> LineText(QByteArrayView frame)
{
    qsizetype end = frame.size();
    if (end > 0 && frame[end - 1] == Lf)
        --end;
    if (end == 0 || frame[end - 1] != Cr)
        return std::nullopt;
    const QByteArrayView text = frame.first(end - 1);
    if (text.contains(Cr) || text.contains(Lf))
        return std::nullopt;
    return text;
}

QByteArrayView TrimBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.sliced(begin, end - begin);
}

qsizetype SplitAt(QByteArrayView text, char separator, QByteArrayView *parts, qsizetype maxParts)
{
    qsizetype count = 0;
    qsizetype begin = 0;
    while (true) {
        const qsizetype end = text.indexOf(separator, begin);
        if (count == maxParts)
            return maxParts + 1;
        parts[count++] = text.sliced(begin, (end < 0 ? text.size() : end) - begin);
        if (end < 0)
            return count;
        begin = end + 1;
    }
}

qsizetype SplitAtBlanks(QByteArrayView text, QByteArrayView *parts, qsizetype maxParts)
{
    qsizetype count = 0;
    qsizetype i = 0;
    while (true) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i == text.size())
            return count;
        if (count == maxParts)
            return maxParts + 1;
        const qsizetype begin = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        parts[count++] = text.sliced(begin, i - begin);
    }
}

std::optional<QByteArray> WeightValue(QByteArrayView field)
{
    QByteArrayView text = TrimBlanks(field);
    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+'))
        text = TrimBlanks(text.sliced(1));
    qsizetype digits = 0;
    qsizetype points = 0;
    for (const char c : text) {
        if (IsDigit(c))
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    // No scale's field holds more digits than this: a longer run is noise, not a weight.
    constexpr qsizetype MostDigits = 12;
    if (digits == 0 || digits > MostDigits || points > 1)
        return std::nullopt;
    qsizetype zeros = 0;
    while (zeros + 1 < text.size() && text[zeros] == '0' && IsDigit(text[zeros + 1]))
        ++zeros;
    text = text.sliced(zeros);
    QByteArray value(text.size() + (negative ? 1 : 0), Qt::Uninitialized);
    char *out = value.data();
    if (negative)
        *out++ = '-';
    std::copy(text.begin(), text.end(), out);
    return value;
}

bool IsBlankWeight(QByteArrayView field)
{
    QByteArrayView text = TrimBlanks(field);
    if (text.startsWith('+') || text.startsWith('-'))
        text = TrimBlanks(text.sliced(1));
    return text.isEmpty() || text == ".";
}

TWeightAndUnit SplitWeightAndUnit(QByteArrayView field)
{
    qsizetype i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        ++i;
    while (i < field.size() && field[i] == ' ')
        ++i;
    while (i < field.size() && (IsDigit(field[i]) || field[i] == '.'))
        ++i;
    return {field.first(i), field.sliced(i)};
}

bool IsUnitText(QByteArrayView unit)
{
    constexpr qsizetype MaxUnitLength = 5;
    if (unit.isEmpty() || unit.size() > MaxUnitLength)
        return false;
    return std::all_of(unit.begin(), unit.end(),
                       [](char c) { return IsLetter(c) || c == '%' || c == ':' || c == '/'; });
}

QByteArray UnitBytes(QByteArrayView unit)
{
    // A streaming scale names its unit in every frame: the common ones are shared, not
    // allocated again for each reading.
    static constexpr QByteArrayView common[] = {"kg", "g", "lb", "t", "oz", "Kg", "pcs", "PC"};
    for (const QByteArrayView known : common) {
        if (unit == known)
            return QByteArray::fromRawData(known.data(), known.size());
    }
    return unit.toByteArray();
}

bool IsKnownUnit(QByteArrayView unit)
{
    // The units of the makers' unit tables: metric and avoirdupois weight, troy and jewellers'
    // units, Asian units (tael, momme, tical, tola), pieces, percent and force.
    static const char *const units[] = {"g",     "kg",   "mg",  "t",  "ton", "lb", "oz",  "ozt",
                                        "lb:oz", "ct",   "dwt", "gn", "gr",  "tl", "mom", "mo",
                                        "ti",    "tola", "pcs", "pc", "%",   "n"};
    return std::any_of(std::begin(units), std::end(units), [unit](const char *known) {
        return unit.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0;
    });
}

namespace {

enum class TRange { Inside, BySign, Under };

struct TStateHeader {
    char code[3];
    bool stable;
    bool motionKnown;
    TRange range;
};

const TStateHeader StateHeaders[] = {
    {"ST", true, true, TRange::Inside},   {"QT", true, true, TRange::Inside},
    {"WT", true, true, TRange::Inside},   {"US", false, true, TRange::Inside},
    {"OL", false, false, TRange::BySign}, {"LO", false, false, TRange::BySign},
    {"UL", false, false, TRange::Under},
};

} // namespace

bool ReadStateHeader(QByteArrayView header, QByteArrayView accepted, bool negative,
                     TScaleReading &reading)
{
    constexpr qsizetype HeaderLength = 2;
    if (header.size() != HeaderLength)
        return false;
    bool known = false;
    for (qsizetype i = 0; i + HeaderLength <= accepted.size(); i += HeaderLength + 1)
        known = known || IsCode(header, accepted.data() + i);
    if (!known)
        return false;
    for (const TStateHeader &state : StateHeaders) {
        if (!IsCode(header, state.code))
            continue;
        reading.stable = state.stable;
        reading.motionKnown = state.motionKnown;
        reading.overload = state.range == TRange::BySign && !negative;
        reading.underload =
            state.range == TRange::Under || (state.range == TRange::BySign && negative);
        return true;
    }
    return false;
}

std::optional<TScaleReading::TKind> GrossOrNet(QByteArrayView field)
{
    constexpr qsizetype CodeLength = 2;
    if (field.size() != CodeLength)
        return std::nullopt;
    if (IsCode(field, "GS"))
        return TScaleReading::TKind::Gross;
    if (IsCode(field, "NT"))
        return TScaleReading::TKind::Net;
    return std::nullopt;
}

std::optional<TScaleReading> ReadHeaderedFields(TScaleFormat format, const THeaderedFields &fields,
                                                QByteArrayView accepted)
{
    const std::optional<TScaleReading::TKind> kind = GrossOrNet(fields.grossOrNet);
    const std::optional<QByteArray> value = WeightValue(fields.weight);
    const QByteArrayView unit = TrimBlanks(fields.unit);
    if (!kind || !value || !IsUnitText(unit))
        return std::nullopt;
    TScaleReading reading;
    reading.format = format;
    reading.value = *value;
    reading.unit = UnitBytes(unit);
    reading.kind = *kind;
    if (!ReadStateHeader(fields.header, accepted, reading.value.startsWith('-'), reading))
        return std::nullopt;
    return reading;
}
