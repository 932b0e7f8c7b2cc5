/*
 * Describes serial line settings and works out what a receiver reads when its settings differ from
 * the sender's. Transcode has Frame draw the sent bytes as a waveform of high and low levels over
 * time, then samples it as a UART with the other settings would. The remaining functions convert
 * settings from and to text and compare them, leaving out parity and data bits when those are
 * unknown.
 */
#include "scalesim/SimLine.h"

#include <QList>
#include <algorithm>
#include <vector>

namespace {

// A run lasts until the next one starts, or until the waveform's end.
struct TLevelRun {
    double start; // seconds
    bool high;
};

// The line level over time: idle high, then each byte's frame, then idle again.
class TWaveform {
public:
    void Append(bool high, double seconds)
    {
        // Equal neighbours are merged, so runs alternate between high and low.
        if (FRuns.empty() || FRuns.back().high != high)
            FRuns.push_back({FEnd, high});
        FEnd += seconds;
    }
    double End() const { return FEnd; }

    bool HighAt(double t) const
    {
        if (t >= FEnd || FRuns.empty() || t < FRuns.front().start)
            return true;
        // Finds the first run that starts after t; the one before it covers t.
        auto run = std::upper_bound(FRuns.begin(), FRuns.end(), t,
                                    [](double time, const TLevelRun &r) { return time < r.start; });
        return std::prev(run)->high;
    }

    // The first moment at or after t when the line is low; negative when it never is.
    double NextLow(double t) const
    {
        if (!HighAt(t))
            return t;
        for (const TLevelRun &run : FRuns)
            if (!run.high && run.start >= t)
                return run.start;
        return -1;
    }

private:
    std::vector<TLevelRun> FRuns;
    double FEnd = 0;
};

bool ParityBit(unsigned value, int dataBits, char parity)
{
    // The bit makes the count of ones, itself included, even for 'E' and odd for 'O'. 0x41 has two
    // ones, so it gets 0 for 'E' and 1 for 'O'.
    int ones = 0;
    for (int bit = 0; bit < dataBits; ++bit)
        ones += (value >> bit) & 1;
    switch (parity) {
    case 'O':
        return ones % 2 == 0;
    case 'E':
        return ones % 2 == 1;
    case 'M':
        return true;
    default:
        return false;
    }
}

TWaveform Frame(const std::string &bytes, const TSimLine &line)
{
    TWaveform wave;
    const double bit = 1.0 / line.baud;
    wave.Append(true, bit);
    for (unsigned char byte : bytes) {
        // A low start bit, the data bits from the lowest up, the parity bit if there is one, then
        // the stop time: a stopTenths of 15 holds the line high for 1.5 bits.
        wave.Append(false, bit);
        for (int k = 0; k < line.dataBits; ++k)
            wave.Append((byte >> k) & 1, bit);
        if (line.parity != 'N')
            wave.Append(ParityBit(byte, line.dataBits, line.parity), bit);
        wave.Append(true, bit * line.stopTenths / 10.0);
    }
    wave.Append(true, bit);
    return wave;
}

unsigned Mask(int dataBits)
{
    return (1u << dataBits) - 1;
}

} // namespace

TSimLine SimLineOfFields(const TSettingsFields &fields)
{
    return {fields.baud == CustomBaud ? CustomRateBitsPerSecond : fields.baud, fields.parity,
            fields.dataBits, fields.stopTenths};
}

bool ParseSimLine(const std::string &text, TSimLine &line)
{
    TSettingsFields fields;
    // A custom baud in the text is refused, although SimLineOfFields could map it to a rate.
    if (!ReadSettingsFields(QByteArray::fromStdString(text), fields) || fields.baud == CustomBaud)
        return false;
    line = SimLineOfFields(fields);
    return true;
}

std::string SimLineText(const TSimLine &line, bool formatKnown)
{
    QList<QByteArray> fields =
        SettingsFieldsText({line.baud, line.parity, line.dataBits, line.stopTenths}).split(',');
    if (!formatKnown)
        fields[1] = fields[2] = "?";
    return fields.join(',').toStdString();
}

bool SameLine(const TSimLine &a, const TSimLine &b, bool formatKnown)
{
    if (formatKnown)
        return a == b;
    return a.baud == b.baud && a.stopTenths == b.stopTenths;
}

std::string Transcode(const std::string &bytes, const TSimLine &from, const TSimLine &to)
{
    std::string out;
    if (from == to) {
        for (unsigned char byte : bytes)
            out += char(byte & Mask(to.dataBits));
        return out;
    }
    const TWaveform wave = Frame(bytes, from);
    const double bit = 1.0 / to.baud;
    // The bits ahead of the stop bit, 9 for 7 data bits with parity. The search for the next start
    // bit then resumes at 9.5 bit times, in the middle of the stop bit.
    const int framed = 1 + to.dataBits + (to.parity != 'N' ? 1 : 0);
    double t = 0;
    while (t < wave.End()) {
        const double start = wave.NextLow(t);
        if (start < 0)
            break;
        // The middle of the start bit must still be low. A sender four times as fast has bits of
        // only a quarter of this length, so a single low one is skipped here.
        if (wave.HighAt(start + bit / 2)) { // a glitch, not a start bit
            t = start + bit / 2;
            continue;
        }
        unsigned value = 0;
        // Each data bit is sampled at its middle, bit 0 at 1.5 bit times after the start edge.
        for (int k = 0; k < to.dataBits; ++k)
            if (wave.HighAt(start + (1.5 + k) * bit))
                value |= 1u << k;
        out += char(value);
        // parity and framing are not checked: the byte is passed on as it was read
        t = start + (framed + 0.5) * bit;
    }
    return out;
}
