/*
 * Plays one scale over time: the milliseconds since the start, passed in by the caller, decide
 * whether the weight still moves. CheckFormatPlay belongs before the constructor, which checks
 * nothing and fills in no unit. Receive has FRequests cut the bytes into commands, and Answer
 * looks these up in Requests, then sends a frame at once or counts it in FHeld until TakeDue finds
 * the weight stable. A repeat sends one frame and sets FRepeating, which Streams reports; nothing
 * here sends the further frames by itself.
 */
#include "scalesim/FormatScale.h"

#include <algorithm>
#include <iterator>

namespace {

enum class TAnswerKind {
    Now,        // the frame of the weight now, stable or not
    WhenStable, // the frame once the weight is stable
    Repeat,     // the frame now and then again and again, until the next command
};

// The read-only requests each format answers, by the makers' manuals.
struct TRequest {
    TSimFormat format;
    const char *command;
    TAnswerKind kind;
};

// Answer compares the format and the whole command, so "S" does not match "SI" or "SIR" and the
// order of the rows is free. The texts are case-sensitive and hold no line end. A format without a
// row, such as Toledo, makes Answers return false.
const TRequest Requests[] = {
    {TSimFormat::MtSics, "SI", TAnswerKind::Now},
    {TSimFormat::MtSics, "S", TAnswerKind::WhenStable},
    {TSimFormat::MtSics, "SIR", TAnswerKind::Repeat},
    {TSimFormat::Sma, "W", TAnswerKind::Now},
    {TSimFormat::AnD, "Q", TAnswerKind::Now},
    {TSimFormat::Sartorius, "\x1bP", TAnswerKind::Now},
    {TSimFormat::Ohaus, "IP", TAnswerKind::Now},
    {TSimFormat::Ohaus, "SP", TAnswerKind::WhenStable},
    {TSimFormat::DiniArgeo, "READ", TAnswerKind::Now},
};

// MT-SICS names a command it does not know; the others stay silent.
const std::string MtSicsSyntaxError = "ES\r\n";

// Small steps of the last digit that a moving weight takes in turn.
const int Wobble[] = {3, -2, 1, -1};

std::string UnitProblem(const TSimFormatInfo &info, const std::string &unit)
{
    const std::string name = info.name;
    const std::string units = info.units;
    // The blanks on both sides make only whole names match: "o" is not found in "lb kg g t oz
    // ton". A format with an empty list skips this test.
    if (!units.empty() && (' ' + units + ' ').find(' ' + unit + ' ') == std::string::npos)
        return name + " frames name only the units " + units + ", not " + unit;
    // Also stops text that spans two names of the list: "g t" is found above and is 3 characters
    // wide, but its blank fails here.
    const bool printable =
        std::all_of(unit.begin(), unit.end(), [](char c) { return c > ' ' && c <= '~'; });
    if (!printable || unit.size() > size_t(info.unitWidth))
        return name + " frames hold a unit of 1 to " + std::to_string(info.unitWidth) +
               " printable characters, not \"" + unit + "\"";
    return std::string();
}

std::string WeightProblem(const TSimFormatInfo &info, const TDecimalWeight &weight)
{
    if (WeightFits(info, weight))
        return std::string();
    // Toledo's field leaves out the point, hence "digits": 1234.56 takes 6 places there, but 7 in
    // a format that counts the point.
    return std::string(info.name) + " frames cannot show " + weight.Signed() + ": at most " +
           std::to_string(info.weightWidth) + (info.pointCounts ? " characters" : " digits") +
           (info.signCounts ? " with the sign" : "") + " and " + std::to_string(info.maxDecimals) +
           " decimals";
}

// A net weight or an overload where the frame has no mark of it.
std::string MarkProblem(const TSimFormatInfo &info, const TFormatPlay &play)
{
    const std::string name = info.name;
    if (play.net && !info.marksNet)
        return name + " frames do not tell net from gross: leave out --net";
    if (play.overload && !info.marksOverload)
        return name + " frames have no mark of an overload: leave out --overload";
    return std::string();
}

// The tare is placed like the weight, in a field as wide.
std::string TareProblem(const TSimFormatInfo &info, const TFormatPlay &play)
{
    if (!play.tare)
        return std::string();
    const std::string name = info.name;
    const TDecimalWeight &tare = *play.tare;
    if (!info.carriesTare)
        return name + " frames carry no tare: leave out --tare";
    // Must come before the width test, because WithDecimals only adds decimals and would leave a
    // finer tare than the weight unchanged.
    if (tare.Negative() || tare.decimals > play.weight.decimals)
        return "a tare of " + tare.Signed() + " does not fit the digits of the weight " +
               play.weight.Signed() + ": no sign, at most its decimals";
    // Measured at the weight's decimals, as the frame writes it: a tare of 9999 beside a weight of
    // 12.345 becomes 9999.000, 7 digits, and is refused by a field of 6.
    if (!WeightFits(info, tare.WithDecimals(play.weight.decimals)))
        return name + " frames cannot show a tare of " + tare.Signed();
    return std::string();
}

} // namespace

std::string CheckFormatPlay(TFormatPlay &play)
{
    const TSimFormatInfo &info = SimFormatInfo(play.format);
    if (play.unit.empty())
        play.unit = info.defaultUnit;
    // The four checks have all run before the loop starts; the first reason in this order is the
    // one reported. The unit must be filled in by then, since UnitProblem looks at it.
    for (const std::string &problem :
         {UnitProblem(info, play.unit), WeightProblem(info, play.weight), MarkProblem(info, play),
          TareProblem(info, play)})
        if (!problem.empty())
            return problem;
    return std::string();
}

TFormatScale::TFormatScale(const TFormatPlay &play) : FPlay(play), FRequests(play.format) {}

std::string TFormatScale::Description() const
{
    std::string text = std::string(SimFormatInfo(FPlay.format).name) + ' ' + FPlay.weight.Signed() +
                       ' ' + FPlay.unit;
    if (FPlay.net)
        text += ", net";
    if (FPlay.tare)
        text += ", tare " + FPlay.tare->Signed();
    if (FPlay.overload)
        text += FPlay.weight.Negative() ? ", underload" : ", overload";
    if (FPlay.motionSettlesMs > 0)
        text += ", moving for " + std::to_string(FPlay.motionSettlesMs) + " ms";
    return text;
}

bool TFormatScale::Streams() const
{
    return FRepeating || SimFormatInfo(FPlay.format).streams;
}

bool TFormatScale::Answers() const
{
    return std::any_of(std::begin(Requests), std::end(Requests),
                       [this](const TRequest &r) { return r.format == FPlay.format; });
}

TShownWeight TFormatScale::Shown(double sinceStartMs)
{
    TShownWeight shown;
    shown.weight = FPlay.weight;
    shown.unit = FPlay.unit;
    shown.net = FPlay.net;
    shown.overload = FPlay.overload;
    shown.tare = FPlay.tare.value_or(TDecimalWeight());
    shown.motion = Moving(sinceStartMs);
    if (!shown.motion)
        return shown;
    TDecimalWeight wobbled = FPlay.weight;
    // Each step starts from the resting weight, so the wobble does not drift: 12.50 shows as
    // 12.53, 12.48, 12.51, 12.49 and then 12.53 again.
    wobbled.units += Wobble[FWobble++ % std::size(Wobble)];
    // A step can outgrow the field: 999999 + 3 has 7 digits, too many for Toledo's 6. The resting
    // weight is shown then, still marked as moving.
    if (WeightFits(SimFormatInfo(FPlay.format), wobbled))
        shown.weight = wobbled;
    return shown;
}

std::string TFormatScale::Receive(const std::string &bytes, double sinceStartMs)
{
    std::string answers;
    // One call may bring several commands or just a part of one; the answers are joined in the
    // order the commands were completed.
    for (const char byte : bytes) {
        if (std::optional<std::string> command = FRequests.Take(byte))
            Answer(*command, answers, sinceStartMs);
    }
    return answers;
}

void TFormatScale::Answer(const std::string &command, std::string &answers, double sinceStartMs)
{
    const auto request = std::find_if(std::begin(Requests), std::end(Requests), [&](const auto &r) {
        return r.format == FPlay.format && command == r.command;
    });
    // a repeat runs until the next command
    FRepeating = request != std::end(Requests) && request->kind == TAnswerKind::Repeat;
    if (request == std::end(Requests)) {
        if (FPlay.format == TSimFormat::MtSics)
            answers += MtSicsSyntaxError;
        return;
    }
    // an overload does not settle: the scale says so at once
    if (request->kind == TAnswerKind::WhenStable && Moving(sinceStartMs) && !FPlay.overload) {
        // Each waiting request is owed its own frame, so two "S" while moving give two frames
        // later. Later commands do not cancel them.
        ++FHeld;
        return;
    }
    answers += Frame(sinceStartMs);
}

std::string TFormatScale::TakeDue(double sinceStartMs)
{
    std::string answers;
    // FHeld is left alone while the weight moves, so calling too early loses nothing. Afterwards
    // Frame adds no wobble, and the held answers are alike.
    if (Moving(sinceStartMs))
        return answers;
    for (; FHeld > 0; --FHeld)
        answers += Frame(sinceStartMs);
    return answers;
}

double TFormatScale::NextDueMs() const
{
    // Moving is already false at exactly this time, so a TakeDue called then hands out the held
    // answers.
    return FHeld > 0 ? double(FPlay.motionSettlesMs) : -1.0;
}
