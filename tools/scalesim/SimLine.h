#pragma once
// Line settings as the scale simulator sees them, and what a receiving UART reads from bytes
// framed with other settings than its own.

#include "text/SettingsNotation.h"

#include <string>

struct TSimLine {
    int baud = 9600;
    char parity = 'N';   // N, O, E, M or S
    int dataBits = 8;    // 5 to 8
    int stopTenths = 10; // 10, 15 or 20

    friend bool operator==(const TSimLine &a, const TSimLine &b)
    {
        return a.baud == b.baud && a.parity == b.parity && a.dataBits == b.dataBits &&
               a.stopTenths == b.stopTenths;
    }
    friend bool operator!=(const TSimLine &a, const TSimLine &b) { return !(a == b); }
};

// The line that a settings text's fields name (text/SettingsNotation.h); the console's
// «Custom» rate is the one its port runs, CustomRateBitsPerSecond.
TSimLine SimLineOfFields(const TSettingsFields &fields);
// A scale's settings as a command line gives them, "4800,E,8,1", read by ReadSettingsFields;
// false for anything else, and for the console's «Custom», which is no scale's rate.
bool ParseSimLine(const std::string &text, TSimLine &line);
// The same notation; with `formatKnown` false the parity and data bits show as "?", for a
// pseudo-terminal, which carries only the baud rate and the stop bits.
std::string SimLineText(const TSimLine &line, bool formatKnown = true);

// The settings that decide whether two ends understand each other: all four, or on a
// pseudo-terminal only the baud rate and the stop bits.
bool SameLine(const TSimLine &a, const TSimLine &b, bool formatKnown);

// The bytes a UART set to `to` reads when `bytes` are sent back to back with `from`: equal
// settings pass each byte cut to the data bits; other settings are sampled bit by bit.
std::string Transcode(const std::string &bytes, const TSimLine &from, const TSimLine &to);
