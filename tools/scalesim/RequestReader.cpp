#include "scalesim/RequestReader.h"

#include <algorithm>

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char Esc = 0x1B;
// Longer than any command of these formats: what comes after is not kept.
constexpr size_t KeptLength = 32;

} // namespace

TRequestReader::TRequestReader(TSimFormat format)
{
    static const struct {
        TSimFormat format;
        TFraming framing;
    } framings[] = {
        {TSimFormat::Toledo, TFraming::None},      {TSimFormat::MtSics, TFraming::CrLf},
        {TSimFormat::Sma, TFraming::Sma},          {TSimFormat::AnD, TFraming::CrLf},
        {TSimFormat::Sartorius, TFraming::Escape}, {TSimFormat::Ohaus, TFraming::Cr},
        {TSimFormat::Cas, TFraming::None},         {TSimFormat::DiniArgeo, TFraming::CrLf},
    };
    const auto found = std::find_if(std::begin(framings), std::end(framings),
                                    [format](const auto &f) { return f.format == format; });
    FFraming = found->framing;
}

std::optional<std::string> TRequestReader::Take(char byte)
{
    switch (FFraming) {
    case TFraming::None:
        return std::nullopt;
    case TFraming::CrLf:
        return TakeCrLf(byte);
    case TFraming::Cr:
        return TakeCr(byte);
    case TFraming::Sma:
        return TakeSma(byte);
    case TFraming::Escape:
        return TakeEscape(byte);
    }
    return std::nullopt;
}

// The line is every byte since the last CR LF, an ESC or a lone CR or LF among them: a
// command glued to anything is no command.
std::optional<std::string> TRequestReader::TakeCrLf(char byte)
{
    if (byte == Lf && FCrSeen) {
        FCrSeen = false;
        return Complete();
    }
    if (FCrSeen)
        Keep(Cr);
    FCrSeen = byte == Cr;
    if (!FCrSeen)
        Keep(byte);
    return std::nullopt;
}

// CR ends the line, and an LF right after it belongs to the line end.
std::optional<std::string> TRequestReader::TakeCr(char byte)
{
    const bool afterCr = FCrSeen;
    FCrSeen = byte == Cr;
    if (byte == Cr)
        return Complete();
    if (byte == Lf && afterCr)
        return std::nullopt;
    Keep(byte);
    return std::nullopt;
}

std::optional<std::string> TRequestReader::TakeSma(char byte)
{
    if (byte == Lf) {
        FCommand.clear();
        FInside = true;
        return std::nullopt;
    }
    if (!FInside)
        return std::nullopt;
    if (byte == Cr)
        return Complete();
    Keep(byte);
    return std::nullopt;
}

// ESC and the command letter; the CR LF after them is optional and no part of the command.
std::optional<std::string> TRequestReader::TakeEscape(char byte)
{
    if (FInside) {
        FCommand += byte;
        return Complete();
    }
    if (byte == Esc) {
        FCommand.assign(1, Esc);
        FInside = true;
    }
    return std::nullopt;
}

// What is kept of a line longer than any command can be no command.
void TRequestReader::Keep(char byte)
{
    if (FCommand.size() < KeptLength)
        FCommand += byte;
}

// An empty line is no command.
std::optional<std::string> TRequestReader::Complete()
{
    std::string command;
    command.swap(FCommand);
    FInside = false;
    if (command.empty())
        return std::nullopt;
    return command;
}
