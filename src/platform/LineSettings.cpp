#include "platform/LineSettings.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace {

// One row per ordinal: the name, and whether the settings button steps to it.
struct TSettingRow {
    const char *name;
    bool inCycle;
};

constexpr std::array<TSettingRow, 16> BaudRows{{
    {"Custom", false},
    {"110", true},
    {"300", true},
    {"600", true},
    {"1200", true},
    {"2400", true},
    {"4800", true},
    {"9600", true},
    {"14400", false},
    {"19200", false},
    {"38400", false},
    {"56000", false},
    {"57600", false},
    {"115200", false},
    {"128000", false},
    {"256000", false},
}};
constexpr std::array<qint32, 16> BaudBitsPerSecond{CustomRateBitsPerSecond,
                                                   110,
                                                   300,
                                                   600,
                                                   1200,
                                                   2400,
                                                   4800,
                                                   9600,
                                                   14400,
                                                   19200,
                                                   38400,
                                                   56000,
                                                   57600,
                                                   115200,
                                                   128000,
                                                   256000};
constexpr std::array<TSettingRow, 5> ParityRows{
    {{"None", true}, {"Odd", true}, {"Even", true}, {"Mark", false}, {"Space", false}}};
constexpr std::array<TSettingRow, 4> DataBitsRows{
    {{"5", false}, {"6", false}, {"7", true}, {"8", true}}};
constexpr std::array<TSettingRow, 3> StopBitsRows{{{"1", true}, {"1.5", false}, {"2", true}}};
// The values that a settings text's fields give each ordinal.
constexpr std::array<char, 5> ParityLetters{'N', 'O', 'E', 'M', 'S'};
constexpr int FewestDataBits = 5;
constexpr std::array<int, 3> StopBitsTenths{10, 15, 20};

QByteArray UpperAscii(QByteArray text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

template <std::size_t N>
QByteArray NameOf(const std::array<TSettingRow, N> &rows, std::size_t ordinal)
{
    return ordinal < N ? QByteArray(rows[ordinal].name) : QByteArray();
}

template <std::size_t N>
std::size_t OrdinalOf(const std::array<TSettingRow, N> &rows, const QByteArray &name,
                      std::size_t fallback)
{
    const QByteArray wanted = UpperAscii(name);
    for (std::size_t i = 0; i < N; ++i) {
        if (UpperAscii(rows[i].name) == wanted)
            return i;
    }
    return fallback;
}

// Steps to the next ordinal, wrapping from the last to 0, until one belongs to the cycle.
template <std::size_t N>
std::size_t NextInCycle(const std::array<TSettingRow, N> &rows, std::size_t ordinal)
{
    std::size_t next = ordinal % N;
    do {
        next = (next + 1) % N;
    } while (!rows[next].inCycle);
    return next;
}

// The ordinal whose value is `value`; `fallback` when none is.
template <typename T, std::size_t N>
std::size_t OrdinalOfValue(const std::array<T, N> &values, T value, std::size_t fallback)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == value)
            return i;
    }
    return fallback;
}

// The rate of so many bits per second; the custom rate is told by its name alone, as it runs
// at the same rate as br9600.
std::size_t NamedRate(qint32 baud, std::size_t fallback)
{
    if (baud == CustomBaud)
        return brCustom;
    for (std::size_t i = br110; i < BaudBitsPerSecond.size(); ++i) {
        if (BaudBitsPerSecond[i] == baud)
            return i;
    }
    return fallback;
}

template <typename T, std::size_t N> T ValueOf(const std::array<T, N> &values, std::size_t ordinal)
{
    return values[ordinal < N ? ordinal : 0];
}

} // namespace

qint32 BaudRateBitsPerSecond(TBaudRate rate)
{
    return rate < BaudBitsPerSecond.size() ? BaudBitsPerSecond[rate] : BaudBitsPerSecond[0];
}

int CharactersMs(const TLineSettings &settings, qsizetype count)
{
    static const double dataBits[] = {5, 6, 7, 8};
    static const double stopBits[] = {1, 1.5, 2};
    const double bits = 1 + dataBits[settings.dataBits] + (settings.parity == prNone ? 0 : 1) +
                        stopBits[settings.stopBits];
    return int(std::ceil(double(count) * bits * 1000.0 /
                         double(BaudRateBitsPerSecond(settings.baudRate))));
}

QByteArray BaudRateName(TBaudRate value)
{
    return NameOf(BaudRows, value);
}

QByteArray ParityName(TParityBits value)
{
    return NameOf(ParityRows, value);
}

QByteArray DataBitsName(TDataBits value)
{
    return NameOf(DataBitsRows, value);
}

QByteArray StopBitsName(TStopBits value)
{
    return NameOf(StopBitsRows, value);
}

TBaudRate BaudRateFromName(const QByteArray &name)
{
    return TBaudRate(OrdinalOf(BaudRows, name, br9600));
}

TParityBits ParityFromName(const QByteArray &name)
{
    return TParityBits(OrdinalOf(ParityRows, name, prNone));
}

TDataBits DataBitsFromName(const QByteArray &name)
{
    return TDataBits(OrdinalOf(DataBitsRows, name, dbEight));
}

TStopBits StopBitsFromName(const QByteArray &name)
{
    return TStopBits(OrdinalOf(StopBitsRows, name, sbOneStopBit));
}

TBaudRate NextBaudRate(TBaudRate current)
{
    return TBaudRate(NextInCycle(BaudRows, current));
}

TParityBits NextParity(TParityBits current)
{
    return TParityBits(NextInCycle(ParityRows, current));
}

TDataBits NextDataBits(TDataBits current)
{
    return TDataBits(NextInCycle(DataBitsRows, current));
}

TStopBits NextStopBits(TStopBits current)
{
    return TStopBits(NextInCycle(StopBitsRows, current));
}

TSettingsFields LineSettingsFields(const TLineSettings &settings)
{
    return {settings.baudRate == brCustom ? CustomBaud : BaudRateBitsPerSecond(settings.baudRate),
            ValueOf(ParityLetters, settings.parity), FewestDataBits + settings.dataBits,
            ValueOf(StopBitsTenths, settings.stopBits)};
}

bool LineSettingsOfFields(const TSettingsFields &fields, TLineSettings &settings)
{
    constexpr std::size_t unnamed = std::size_t(-1);
    const std::size_t rate = NamedRate(fields.baud, unnamed);
    settings.baudRate = rate == unnamed ? br9600 : TBaudRate(rate);
    settings.parity =
        TParityBits(OrdinalOfValue(ParityLetters, fields.parity, std::size_t(prNone)));
    const int dataBits = fields.dataBits - FewestDataBits;
    settings.dataBits = dataBits >= dbFive && dataBits <= dbEight ? TDataBits(dataBits) : dbEight;
    settings.stopBits =
        TStopBits(OrdinalOfValue(StopBitsTenths, fields.stopTenths, std::size_t(sbOneStopBit)));
    return rate != unnamed;
}

QByteArray PortSettingsText(const TLineSettings &settings)
{
    return SettingsFieldsText(LineSettingsFields(settings));
}

bool ReadSettingsText(const QByteArray &text, TLineSettings &settings)
{
    TSettingsFields fields;
    TLineSettings read;
    if (!ReadSettingsFields(text, fields) || !LineSettingsOfFields(fields, read))
        return false;
    settings = read;
    return true;
}
