#pragma once
// The four line settings of a serial port with their names, name conversions and the
// cycles that the settings buttons step through.

#include "text/SettingsNotation.h"

#include <QByteArray>
#include <QtGlobal>

enum TBaudRate : quint8 {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum TParityBits : quint8 { prNone, prOdd, prEven, prMark, prSpace };
enum TDataBits : quint8 { dbFive, dbSix, dbSeven, dbEight };
enum TStopBits : quint8 { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };

// Bits per second of a rate; brCustom is the serial layer's custom rate,
// CustomRateBitsPerSecond.
qint32 BaudRateBitsPerSecond(TBaudRate rate);

QByteArray BaudRateName(TBaudRate value);
QByteArray ParityName(TParityBits value);
QByteArray DataBitsName(TDataBits value);
QByteArray StopBitsName(TStopBits value);

// Whole-text match after upper-casing a-z only; no trimming. Unknown names give the
// defaults br9600, prNone, dbEight and sbOneStopBit.
TBaudRate BaudRateFromName(const QByteArray &name);
TParityBits ParityFromName(const QByteArray &name);
TDataBits DataBitsFromName(const QByteArray &name);
TStopBits StopBitsFromName(const QByteArray &name);

// The next value of each settings button's cycle, from any value (also outside the cycle).
TBaudRate NextBaudRate(TBaudRate current);
TParityBits NextParity(TParityBits current);
TDataBits NextDataBits(TDataBits current);
TStopBits NextStopBits(TStopBits current);

struct TLineSettings {
    TBaudRate baudRate = br4800;
    TParityBits parity = prNone;
    TDataBits dataBits = dbEight;
    TStopBits stopBits = sbOneStopBit;

    friend bool operator==(const TLineSettings &a, const TLineSettings &b)
    {
        return a.baudRate == b.baudRate && a.parity == b.parity && a.dataBits == b.dataBits &&
               a.stopBits == b.stopBits;
    }
    friend bool operator!=(const TLineSettings &a, const TLineSettings &b) { return !(a == b); }
};

// Milliseconds that `count` characters take on a line at these settings, rounded up: each
// has a start bit, its data bits, the parity bit if any and its stop bits.
int CharactersMs(const TLineSettings &settings, qsizetype count);

// The fields of the settings text (text/SettingsNotation.h) that stand for these settings.
TSettingsFields LineSettingsFields(const TLineSettings &settings);
// The settings that the fields stand for; a rate that is none of the named ones above gives
// br9600, as the profile rule has it, and false.
bool LineSettingsOfFields(const TSettingsFields &fields, TLineSettings &settings);

// "4800,N,8,1", "Custom,M,5,1.5": rate, first letter of the parity, data bits, stop bits.
QByteArray PortSettingsText(const TLineSettings &settings);
// Reads a settings text back, exactly (ReadSettingsFields), with one of the named rates. False
// for anything else, where the profile rule would fall back on defaults.
bool ReadSettingsText(const QByteArray &text, TLineSettings &settings);
