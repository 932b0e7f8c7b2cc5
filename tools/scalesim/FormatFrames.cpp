#include "scalesim/FormatFrames.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char Stx = 0x02;
constexpr char Cr = '\r';
constexpr char Lf = '\n';
const std::string CrLf = "\r\n";
constexpr int MaxDigits = 9;

std::string RightAligned(const std::string &text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string LeftAligned(const std::string &text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string ZeroPadded(const std::string &text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
}

bool OverCapacity(const TShownWeight &shown)
{
    return shown.overload && !shown.weight.Negative();
}

bool UnderZero(const TShownWeight &shown)
{
    return shown.overload && shown.weight.Negative();
}

// Toledo continuous output, 18 bytes:
//   STX SWA SWB SWC, six weight digits, six tare digits (no point, no sign), CR, checksum
// SWA: bits 0-2 the point's place (2 none, 3 one decimal ... 7 five), bits 3-4 the increment
// (1: by ones), bit 5 set. SWB: bit 0 net, 1 negative, 2 out of range, 3 motion, 4 kg, 5 set.
// SWC: bits 0-2 a unit other than lb and kg (1 g, 2 t, 3 oz, 6 ton), bit 5 set. The checksum
// is the two's complement of the seven low bits of the sum of STX through CR.
struct TToledoUnit {
    const char *unit;
    char code;
    bool metric;
};
const TToledoUnit ToledoUnits[] = {{"lb", 0, false}, {"kg", 0, true},  {"g", 1, true},
                                   {"t", 2, true},   {"oz", 3, false}, {"ton", 6, false}};

std::string SixDigits(long long units)
{
    return ZeroPadded(std::to_string(std::llabs(units)), 6);
}

char ToledoChecksum(const std::string &bytes)
{
    unsigned sum = 0;
    for (unsigned char byte : bytes)
        sum += byte;
    return char((0x80 - (sum & 0x7F)) & 0x7F);
}

std::string ToledoFrame(const TShownWeight &shown)
{
    constexpr char AlwaysSet = 0x20;
    constexpr char ByOnes = 0x08;
    constexpr int FirstDecimalCode = 2;
    const auto unit = std::find_if(std::begin(ToledoUnits), std::end(ToledoUnits),
                                   [&](const TToledoUnit &u) { return shown.unit == u.unit; });
    const TToledoUnit known = unit == std::end(ToledoUnits) ? ToledoUnits[0] : *unit;
    char swb = AlwaysSet;
    if (shown.net)
        swb |= 0x01;
    if (shown.weight.Negative())
        swb |= 0x02;
    if (shown.overload)
        swb |= 0x04;
    if (shown.motion)
        swb |= 0x08;
    if (known.metric)
        swb |= 0x10;
    std::string frame{Stx, char(AlwaysSet | ByOnes | (shown.weight.decimals + FirstDecimalCode)),
                      swb, char(AlwaysSet | known.code)};
    frame += SixDigits(shown.weight.units) +
             SixDigits(shown.tare.WithDecimals(shown.weight.decimals).units) + Cr;
    return frame + ToledoChecksum(frame);
}

// MT-SICS, the answer to S, SI and SIR: "S S" stable or "S D" moving, the weight right-aligned
// in 10 characters, the unit; "S +" and "S -" out of range.
std::string MtSicsFrame(const TShownWeight &shown)
{
    if (shown.overload)
        return std::string("S ") + (UnderZero(shown) ? '-' : '+') + CrLf;
    return std::string("S ") + (shown.motion ? 'D' : 'S') + ' ' +
           RightAligned(shown.weight.Signed(), 10) + ' ' + shown.unit + CrLf;
}

// SMA SCP-01: LF, status (Z centre of zero, O over capacity, U under capacity), range 1, G or N,
// M moving, a reserved blank, the weight right-aligned in 10, the unit in 3, CR.
std::string SmaFrame(const TShownWeight &shown)
{
    char status = ' ';
    if (OverCapacity(shown))
        status = 'O';
    else if (UnderZero(shown))
        status = 'U';
    else if (shown.weight.units == 0)
        status = 'Z';
    return std::string{Lf, status, '1', shown.net ? 'N' : 'G', shown.motion ? 'M' : ' ', ' '} +
           RightAligned(shown.weight.Signed(), 10) + LeftAligned(shown.unit, 3) + Cr;
}

// A&D's standard format of its balances: ST stable or US moving, a comma, the sign and the
// weight padded with zeros to 8 characters, the unit right-aligned in 3. Out of range the
// balance sends a number too large for the field instead, without a unit.
std::string AnDFrame(const TShownWeight &shown)
{
    const char sign = shown.weight.Negative() ? '-' : '+';
    if (shown.overload)
        return std::string("OL,") + sign + "9999999E+19" + CrLf;
    return std::string(shown.motion ? "US," : "ST,") + sign +
           ZeroPadded(shown.weight.Magnitude(), 8) + RightAligned(shown.unit, 3) + CrLf;
}

// Sartorius SBI, 16 characters: the sign, a blank, the weight right-aligned in 8, a blank, the
// unit in 3, CR LF; the unit is left out while the weight moves. H and L stand in the weight's
// place for an overload and an underload. A net weight comes in the 22-character form, after
// the identifier N in 6 characters.
std::string SartoriusFrame(const TShownWeight &shown)
{
    std::string data;
    if (shown.overload)
        data = "  " + LeftAligned(UnderZero(shown) ? "L" : "H", 8) + "    ";
    else
        data = std::string(shown.weight.Negative() ? "- " : "+ ") +
               RightAligned(shown.weight.Magnitude(), 8) + ' ' +
               LeftAligned(shown.motion ? "" : shown.unit, 3);
    return (shown.net ? LeftAligned("N", 6) : "") + data + CrLf;
}

// Ohaus's default print line (Defender 3000): the sign or a blank, a blank, the weight
// right-aligned in 7, a blank, the unit in 5, "?" while moving, the legend G or NET in 3,
// CR LF.
std::string OhausFrame(const TShownWeight &shown)
{
    return std::string(shown.weight.Negative() ? "- " : "  ") +
           RightAligned(shown.weight.Magnitude(), 7) + ' ' + LeftAligned(shown.unit, 5) +
           (shown.motion ? '?' : ' ') + LeftAligned(shown.net ? "NET" : "G", 3) + CrLf;
}

// CAS's 22 bytes: ST, US or OL, a comma, GS or NT, a comma, the device ID "1" and the lamp
// byte (bit 7 set, bit 6 stable, bit 2 gross, bit 1 tare, bit 0 zero), a comma, the weight with
// its point padded with zeros to 8, a blank, the unit in 2, CR LF.
std::string CasFrame(const TShownWeight &shown)
{
    char lamps = char(0x80);
    if (!shown.motion)
        lamps |= 0x40;
    lamps |= shown.net ? 0x02 : 0x04;
    if (shown.weight.units == 0)
        lamps |= 0x01;
    const std::string weight = shown.weight.Negative()
                                   ? '-' + ZeroPadded(shown.weight.Magnitude(), 7)
                                   : ZeroPadded(shown.weight.Magnitude(), 8);
    const char *state = shown.overload ? "OL," : shown.motion ? "US," : "ST,";
    return state + std::string(shown.net ? "NT," : "GS,") + '1' + lamps + ',' + weight + ' ' +
           RightAligned(shown.unit, 2) + CrLf;
}

// Dini Argeo's standard string: ST, US, OL or UL, a comma, GS or NT, a comma, the weight with
// its sign right-aligned in 8, a comma, the unit in 2, CR LF.
std::string DiniArgeoFrame(const TShownWeight &shown)
{
    const char *state = OverCapacity(shown) ? "OL,"
                        : UnderZero(shown)  ? "UL,"
                        : shown.motion      ? "US,"
                                            : "ST,";
    return state + std::string(shown.net ? "NT," : "GS,") + RightAligned(shown.weight.Signed(), 8) +
           ',' + RightAligned(shown.unit, 2) + CrLf;
}

using TFrameWriter = std::string (*)(const TShownWeight &shown);

struct TWriter {
    TSimFormat format;
    TFrameWriter write;
};

const TWriter Writers[] = {
    {TSimFormat::Toledo, ToledoFrame},
    {TSimFormat::MtSics, MtSicsFrame},
    {TSimFormat::Sma, SmaFrame},
    {TSimFormat::AnD, AnDFrame},
    {TSimFormat::Sartorius, SartoriusFrame},
    {TSimFormat::Ohaus, OhausFrame},
    {TSimFormat::Cas, CasFrame},
    {TSimFormat::DiniArgeo, DiniArgeoFrame},
};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string TDecimalWeight::Magnitude() const
{
    std::string digits = std::to_string(std::llabs(units));
    if (decimals == 0)
        return digits;
    digits = ZeroPadded(digits, size_t(decimals) + 1);
    return digits.insert(digits.size() - size_t(decimals), 1, '.');
}

std::string TDecimalWeight::Signed() const
{
    return (Negative() ? "-" : "") + Magnitude();
}

TDecimalWeight TDecimalWeight::WithDecimals(int places) const
{
    TDecimalWeight weight = *this;
    for (; weight.decimals < places; ++weight.decimals)
        weight.units *= 10;
    return weight;
}

std::optional<TDecimalWeight> ParseDecimalWeight(const std::string &text)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++at;
    TDecimalWeight weight;
    int digits = 0;
    bool point = false;
    bool digitAfterPoint = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point && digits > 0) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > MaxDigits)
            return std::nullopt;
        weight.units = weight.units * 10 + (c - '0');
        if (point) {
            ++weight.decimals;
            digitAfterPoint = true;
        }
    }
    if (digits == 0 || (point && !digitAfterPoint))
        return std::nullopt;
    if (negative)
        weight.units = -weight.units;
    return weight;
}

const std::vector<TSimFormatInfo> &SimFormats()
{
    // name, usual unit, units named, unit width; weight width, point counts, sign counts,
    // decimals; marks net, marks overload, carries tare, streams; requests
    static const std::vector<TSimFormatInfo> formats = {
        {TSimFormat::Toledo, "toledo", "lb", "lb kg g t oz ton", 3, 6, false, false, 5, true, true,
         true, true, "streams unasked"},
        {TSimFormat::MtSics, "mt-sics", "g", "", 5, 10, true, true, 6, false, true, false, false,
         "SI, S (once stable), SIR (repeats)"},
        {TSimFormat::Sma, "sma", "lb", "", 3, 10, true, true, 6, true, true, false, false,
         "LF W CR"},
        {TSimFormat::AnD, "and", "g", "", 3, 8, true, false, 6, false, true, false, false,
         "Q CR LF"},
        {TSimFormat::Sartorius, "sartorius", "g", "", 3, 8, true, false, 6, true, true, false,
         false, "ESC P"},
        {TSimFormat::Ohaus, "ohaus", "kg", "", 5, 7, true, false, 6, true, false, false, false,
         "IP, SP (once stable)"},
        {TSimFormat::Cas, "cas", "kg", "", 2, 8, true, true, 6, true, true, false, true,
         "streams unasked"},
        {TSimFormat::DiniArgeo, "dini", "kg", "", 2, 8, true, true, 6, true, true, false, false,
         "READ CR LF"},
    };
    return formats;
}

const TSimFormatInfo &SimFormatInfo(TSimFormat format)
{
    const std::vector<TSimFormatInfo> &formats = SimFormats();
    return *std::find_if(formats.begin(), formats.end(),
                         [format](const TSimFormatInfo &info) { return info.format == format; });
}

const TSimFormatInfo *FindSimFormat(const std::string &name)
{
    const auto named = [&](const TSimFormatInfo &info) {
        const std::string own = info.name;
        return own.size() == name.size() &&
               std::equal(name.begin(), name.end(), own.begin(),
                          [](char a, char b) { return Lower(a) == b; });
    };
    const std::vector<TSimFormatInfo> &formats = SimFormats();
    const auto found = std::find_if(formats.begin(), formats.end(), named);
    return found == formats.end() ? nullptr : &*found;
}

std::string SimFormatNames()
{
    std::string names;
    for (const TSimFormatInfo &info : SimFormats())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

bool WeightFits(const TSimFormatInfo &info, const TDecimalWeight &weight)
{
    const std::string magnitude = weight.Magnitude();
    size_t width = magnitude.size();
    if (weight.decimals > 0 && !info.pointCounts)
        --width;
    if (weight.Negative() && info.signCounts)
        ++width;
    return weight.decimals <= info.maxDecimals && width <= size_t(info.weightWidth);
}

std::string FormatFrame(TSimFormat format, const TShownWeight &shown)
{
    const auto writer = std::find_if(std::begin(Writers), std::end(Writers),
                                     [format](const TWriter &w) { return w.format == format; });
    return writer->write(shown);
}
