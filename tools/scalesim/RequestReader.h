#pragma once
// The commands a scale of a common format reads out of what the console sends, framed as its
// format frames them, whatever the pieces they come in:
// - MT-SICS, A&D, Ohaus, Dini Argeo: a line ended by CR or LF (CR LF gives no empty command);
//   ESC and the byte after it are an escape sequence of their own, no part of a line, so that
//   another maker's ESC P does not run into the next line;
// - SMA: LF, the command, CR;
// - Sartorius: ESC and the byte after it;
// - Toledo, CAS: nothing, they only stream.
// What lies outside the framing is dropped, and so is a line longer than any command beyond
// its first bytes: garbage neither piles up nor runs into the next command.

#include "scalesim/FormatFrames.h"

#include <optional>
#include <string>

class TRequestReader {
public:
    explicit TRequestReader(TSimFormat format);

    // The command that this byte completes, without its framing.
    std::optional<std::string> Take(char byte);

private:
    enum class TFraming { None, Lines, Sma, Escape };

    std::optional<std::string> Complete();

    TFraming FFraming;
    std::string FCommand;
    bool FInside = false; // between an SMA command's LF and CR, or just after ESC
};
