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
        {TSimFormat::Toledo, TFraming::None},      {TSimFormat::MtSics, TFraming::Lines},
        {TSimFormat::Sma, TFraming::Sma},          {TSimFormat::AnD, TFraming::Lines},
        {TSimFormat::Sartorius, TFraming::Escape}, {TSimFormat::Ohaus, TFraming::Lines},
        {TSimFormat::Cas, TFraming::None},         {TSimFormat::DiniArgeo, TFraming::Lines},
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
    case TFraming::Lines:
        if (FInside) {
            FInside = false;
            return std::nullopt;
        }
        if (byte == Esc) {
            FCommand.clear();
            FInside = true;
            return std::nullopt;
        }
        if (byte == Cr || byte == Lf)
            return FCommand.empty() ? std::nullopt : Complete();
        break;
    case TFraming::Sma:
        if (byte == Lf) {
            FCommand.clear();
            FInside = true;
            return std::nullopt;
        }
        if (!FInside)
            return std::nullopt;
        if (byte == Cr)
            return Complete();
        break;
    case TFraming::Escape:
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
    if (FCommand.size() < KeptLength)
        FCommand += byte;
    return std::nullopt;
}

std::optional<std::string> TRequestReader::Complete()
{
    std::string command;
    command.swap(FCommand);
    FInside = false;
    return command;
}
