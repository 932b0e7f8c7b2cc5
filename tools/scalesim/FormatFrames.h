#pragma once
// The frames of the common serial formats of weighing indicators, written as the makers'
// manuals lay them out: what a scale of each format sends for the weight it shows. These
// writers know nothing of the console's reader of the same formats, so that the console can
// be tested against them.

#include <optional>
#include <string>
#include <vector>

enum class TSimFormat { Toledo, MtSics, Sma, AnD, Sartorius, Ohaus, Cas, DiniArgeo };

// A weight as a scale shows it: a whole number of its last digit, and the digits after the
// point ("-12.50" is -1250 with 2 decimals).
struct TDecimalWeight {
    long long units = 0;
    int decimals = 0;

    bool Negative() const { return units < 0; }
    // Without the sign, at least one digit before the point: "12.50", "0.05".
    std::string Magnitude() const;
    // "-" before a negative magnitude: "-12.50".
    std::string Signed() const;
    // The same weight with at least so many decimals: 2.5 as 2.50.
    TDecimalWeight WithDecimals(int places) const;
};

// Decimal text as shown ("123.45", "-12.5", "+7"); nothing for anything else or more than nine
// digits.
std::optional<TDecimalWeight> ParseDecimalWeight(const std::string &text);

// What the scale shows at one moment.
struct TShownWeight {
    TDecimalWeight weight;
    std::string unit;
    bool motion = false;
    bool net = false;
    bool overload = false; // out of range: over capacity, or under zero when the weight is negative
    TDecimalWeight tare;   // Toledo's tare digits, at most the weight's decimals
};

// What a format's frame can carry, and how wide.
struct TSimFormatInfo {
    TSimFormat format;
    const char *name;        // as the console names the format: "toledo", "mt-sics", ...
    const char *defaultUnit; // what a scale of the format usually weighs in
    const char *units;       // the units its frame can name, blank-separated; empty: any
    int unitWidth;           // the widest unit its frame holds
    int weightWidth;         // the characters of its weight field
    bool pointCounts;        // whether the decimal point takes a character of the field
    bool signCounts;         // whether a minus takes a character of the field
    int maxDecimals;
    bool marksNet;        // the frame tells net from gross
    bool marksOverload;   // the frame tells an overload
    bool carriesTare;     // the frame holds the tare
    bool streams;         // sends its frames unasked
    const char *requests; // how it is read, for the help
};

const std::vector<TSimFormatInfo> &SimFormats();
const TSimFormatInfo &SimFormatInfo(TSimFormat format);
// The format of a name, in any letter case; null for another name.
const TSimFormatInfo *FindSimFormat(const std::string &name);
// "toledo, mt-sics, ..."
std::string SimFormatNames();

// Whether the weight fits the format's weight field.
bool WeightFits(const TSimFormatInfo &info, const TDecimalWeight &weight);

// The bytes of one frame of the format, with its end (and Toledo's checksum).
std::string FormatFrame(TSimFormat format, const TShownWeight &shown);
