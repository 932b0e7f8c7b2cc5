#pragma once
// A scale of one of the common formats over time: the weight it shows (moving at first, if
// asked, then stable), the frames it sends for it, and the answers to the requests of its
// format. Requests of other formats are not its own: it leaves them, as a real scale does.

#include "scalesim/FormatFrames.h"
#include "scalesim/RequestReader.h"

#include <optional>
#include <string>

// How the scale is to be played.
struct TFormatPlay {
    TSimFormat format = TSimFormat::Toledo;
    TDecimalWeight weight{0, 2};
    std::string unit;                   // empty: the format's usual one
    std::optional<TDecimalWeight> tare; // Toledo's tare digits; none: zeros
    bool net = false;
    bool overload = false;
    int motionSettlesMs = 0; // moving from the start for so long
};

// Fills in the format's usual unit where none is given; the reason the format cannot show
// what is asked, or empty when it can.
std::string CheckFormatPlay(TFormatPlay &play);

class TFormatScale {
public:
    // How often a streaming scale sends its frame, unless told otherwise, and a repeating one.
    static constexpr int RepeatEveryMs = 100;

    explicit TFormatScale(const TFormatPlay &play);

    // One line for the log: "toledo 123.45 lb, net, tare 1.00, moving for 2000 ms".
    std::string Description() const;
    // Whether it sends frames unasked now: a streaming format, or a repeat asked for.
    bool Streams() const;
    // Whether it answers requests at all.
    bool Answers() const;

    // What it shows so long after its start; each call while it moves shows the next wobble.
    TShownWeight Shown(double sinceStartMs);
    std::string Frame(double sinceStartMs)
    {
        return FormatFrame(FPlay.format, Shown(sinceStartMs));
    }

    // Reads bytes the console sent, in any pieces; the answers due now.
    std::string Receive(const std::string &bytes, double sinceStartMs);
    // The answers held until the weight is stable, once it is.
    std::string TakeDue(double sinceStartMs);
    // When held answers fall due, since the start; negative when none is held.
    double NextDueMs() const;

private:
    bool Moving(double sinceStartMs) const { return sinceStartMs < FPlay.motionSettlesMs; }
    void Answer(const std::string &command, std::string &answers, double sinceStartMs);

    TFormatPlay FPlay;
    TRequestReader FRequests;
    int FHeld = 0; // answers owed once the weight is stable
    bool FRepeating = false;
    unsigned FWobble = 0;
};
