#pragma once
// The commands a scale of a common format reads out of what the console sends, framed exactly
// as its format frames them, whatever the pieces they come in, and as strictly as such a
// scale reads them: a command is the whole line, and anything glued to it (another maker's
// ESC P, a lone CR, noise) makes it an unknown command.
// - MT-SICS, A&D, Dini Argeo: a line ended by CR LF;
// - Ohaus: a line ended by CR, an LF after it belonging to the line end;
// - SMA: LF, the command, CR; what lies outside is dropped;
// - Sartorius: ESC and the command letter, the CR LF after them optional;
// - Toledo, CAS: nothing, they only stream.
// An empty line is no command. Of a line longer than any command only its first bytes are
// kept: it is an unknown command, and it does not run into the next.

#include "scalesim/FormatFrames.h"

#include <optional>
#include <string>

class TRequestReader {
public:
    explicit TRequestReader(TSimFormat format);

    // The command that this byte completes, without its framing.
    std::optional<std::string> Take(char byte);

private:
    enum class TFraming { None, CrLf, Cr, Sma, Escape };

    std::optional<std::string> TakeCrLf(char byte);
    std::optional<std::string> TakeCr(char byte);
    std::optional<std::string> TakeSma(char byte);
    std::optional<std::string> TakeEscape(char byte);
    void Keep(char byte);
    std::optional<std::string> Complete();

    TFraming FFraming;
    std::string FCommand;
    bool FInside = false; // between an SMA command's LF and CR, or just after ESC
    bool FCrSeen = false; // the last byte was a CR
};
