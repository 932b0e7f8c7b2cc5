#include "platform/LineSettings.h"

#include <QList>
#include <array>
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
constexpr std::array<qint32, 16> BaudBitsPerSecond{9600,  110,    300,    600,   1200,  2400,
                                                   4800,  9600,   14400,  19200, 38400, 56000,
                                                   57600, 115200, 128000, 256000};
constexpr std::array<TSettingRow, 5> ParityRows{
    {{"None", true}, {"Odd", true}, {"Even", true}, {"Mark", false}, {"Space", false}}};
constexpr std::array<TSettingRow, 4> DataBitsRows{
    {{"5", false}, {"6", false}, {"7", true}, {"8", true}}};
constexpr std::array<TSettingRow, 3> StopBitsRows{{{"1", true}, {"1.5", false}, {"2", true}}};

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

} // namespace

qint32 BaudRateBitsPerSecond(TBaudRate rate)
{
    return rate < BaudBitsPerSecond.size() ? BaudBitsPerSecond[rate] : BaudBitsPerSecond[0];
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

QByteArray PortSettingsText(const TLineSettings &settings)
{
    return BaudRateName(settings.baudRate) + ',' + ParityName(settings.parity).left(1) + ',' +
           DataBitsName(settings.dataBits) + ',' + StopBitsName(settings.stopBits);
}

bool ReadSettingsText(const QByteArray &text, TLineSettings &settings)
{
    const QList<QByteArray> fields = text.split(',');
    if (fields.size() != 4)
        return false;
    constexpr std::size_t none = std::size_t(-1);
    const std::size_t baud = OrdinalOf(BaudRows, fields[0], none);
    std::size_t parity = none;
    for (std::size_t i = 0; i < ParityRows.size(); ++i) {
        if (UpperAscii(fields[1]) == QByteArray(ParityRows[i].name).left(1).toUpper())
            parity = i;
    }
    const std::size_t dataBits = OrdinalOf(DataBitsRows, fields[2], none);
    const std::size_t stopBits = OrdinalOf(StopBitsRows, fields[3], none);
    if (baud == none || parity == none || dataBits == none || stopBits == none)
        return false;
    settings = {TBaudRate(baud), TParityBits(parity), TDataBits(dataBits), TStopBits(stopBits)};
    return true;
}
