#pragma once
// The text of a line's four settings, as the profiles, the session record and the command
// lines of ks and ks-scalesim write them: "4800,E,8,1", "Custom,M,5,1.5". The rate in bits
// per second (or Custom, the serial layer's custom rate), the parity's letter (None, Odd,
// Even, Mark, Space), the data bits 5 to 8 and the stop bits 1, 1.5 or 2, separated by commas.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// The rate of "Custom": the serial layer's custom rate, which the console's port runs at
// CustomRateBitsPerSecond.
inline constexpr qint32 CustomBaud = 0;
inline constexpr qint32 CustomRateBitsPerSecond = 9600;

struct TSettingsFields {
    qint32 baud = 9600;  // bits per second, or CustomBaud
    char parity = 'N';   // N, O, E, M or S
    int dataBits = 8;    // 5 to 8
    int stopTenths = 10; // 10, 15 or 20

    friend bool operator==(const TSettingsFields &a, const TSettingsFields &b)
    {
        return a.baud == b.baud && a.parity == b.parity && a.dataBits == b.dataBits &&
               a.stopTenths == b.stopTenths;
    }
    friend bool operator!=(const TSettingsFields &a, const TSettingsFields &b) { return !(a == b); }
};

// Reads a settings text exactly, as a command line gives it: four fields, no blanks; the rate
// in at most nine digits without a leading zero, or Custom; letter case ignored. False for
// anything else, leaving `fields` as they were.
bool ReadSettingsFields(QByteArrayView text, TSettingsFields &fields);

// Reads a profile's settings field as the window always has: each ","-separated field on its
// own, one that does not read giving its default (rate 9600, data bits 8, stop bits 1); the
// parity is "E" even, "N" none and anything else odd, letter case counting. Never fails.
TSettingsFields ReadProfileSettingsFields(const QByteArray &text);

// The text that ReadSettingsFields reads back as these fields: parity as an upper-case letter.
QByteArray SettingsFieldsText(const TSettingsFields &fields);
