#include "scalesim/ScaleSimulator.h"

#include <cstdio>

namespace {

// The longest query tail kept while waiting for the query; more is noise.
constexpr size_t HeardLimit = 4096;

// Bytes as space-separated upper-case hexadecimal pairs, for the log.
std::string HexBytes(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

} // namespace

TScaleSimulator::TScaleSimulator(const TScaleConfig &config, TSend send, TLog log)
    : FConfig(config), FSend(std::move(send)), FLog(std::move(log)), FPeer(config.line)
{}

void TScaleSimulator::Start(double nowMs)
{
    FStartMs = nowMs;
    Log(nowMs, "start scale " + SimLineText(FConfig.line) + " console " +
                   SimLineText(FPeer, FConfig.formatKnown));
    if (FConfig.streamEveryMs > 0)
        FNextStreamMs = nowMs + FConfig.streamEveryMs;
    if (!FConfig.ask.empty())
        FNextAskMs = nowMs;
}

void TScaleSimulator::SetPeerLine(const TSimLine &line, double nowMs)
{
    if (SameLine(line, FPeer, FConfig.formatKnown))
        return;
    FPeer = line;
    Log(nowMs, "settings " + SimLineText(FPeer, FConfig.formatKnown) +
                   (Matched() ? " match" : " mismatch"));
}

void TScaleSimulator::Receive(const std::string &bytes, double nowMs)
{
    if (bytes.empty())
        return;
    Log(nowMs, "rx " + std::to_string(bytes.size()) + ": " + HexBytes(bytes) + " | line " +
                   SimLineText(FPeer, FConfig.formatKnown) + (Matched() ? " match" : " mismatch"));
    Answer(bytes, nowMs);
    TimeAnswer(bytes, nowMs);
}

void TScaleSimulator::Answer(const std::string &bytes, double nowMs)
{
    if (FConfig.query.empty())
        return;
    if (!Matched()) {
        Send(FConfig.reply, "reply", nowMs);
        return;
    }
    FHeard += bytes;
    if (FHeard.size() > HeardLimit)
        FHeard.erase(0, FHeard.size() - HeardLimit);
    const size_t size = FConfig.query.size();
    if (FHeard.size() >= size && FHeard.compare(FHeard.size() - size, size, FConfig.query) == 0) {
        FHeard.clear();
        Send(FConfig.reply, "reply", nowMs);
    }
}

void TScaleSimulator::TimeAnswer(const std::string &bytes, double nowMs)
{
    if (FAskedAtMs < 0)
        return;
    FAnswer += bytes;
    const bool complete =
        FConfig.expect.empty() || FAnswer.find(FConfig.expect) != std::string::npos;
    if (!complete)
        return;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", nowMs - FAskedAtMs);
    Log(nowMs, std::string("answer after ") + elapsed + " ms: " + HexBytes(FAnswer) +
                   (FConfig.expect.empty() ? "" : " expected"));
    FAskedAtMs = -1;
}

void TScaleSimulator::Tick(double nowMs)
{
    if (FNextStreamMs >= 0 && nowMs >= FNextStreamMs) {
        Send(FConfig.reply, "frame", nowMs);
        FNextStreamMs += FConfig.streamEveryMs;
        if (FNextStreamMs < nowMs) // fell behind: keep the pace, drop the backlog
            FNextStreamMs = nowMs + FConfig.streamEveryMs;
    }
    if (FNextAskMs >= 0 && nowMs >= FNextAskMs) {
        if (FAskedAtMs >= 0)
            Log(nowMs, "no answer: " + HexBytes(FAnswer));
        FAnswer.clear();
        FAskedAtMs = nowMs;
        Send(FConfig.ask, "ask", nowMs);
        FNextAskMs = FConfig.askEveryMs > 0 ? nowMs + FConfig.askEveryMs : -1;
        FNextTailMs = FConfig.askTail.empty() ? -1 : nowMs + FConfig.askTailAfterMs;
        FStallUntilMs = FConfig.stallAfterAskMs > 0 ? nowMs + FConfig.stallAfterAskMs : -1;
    }
    if (FStallUntilMs >= 0 && nowMs >= FStallUntilMs)
        FStallUntilMs = -1;
    if (FNextTailMs >= 0 && nowMs >= FNextTailMs) {
        FNextTailMs = -1;
        Send(FConfig.askTail, "tail", nowMs);
    }
}

double TScaleSimulator::NextDueMs() const
{
    double next = -1;
    for (double due : {FNextStreamMs, FNextAskMs, FNextTailMs, FStallUntilMs,
                       FConfig.hangUpAfterMs > 0 ? FStartMs + FConfig.hangUpAfterMs : -1.0})
        if (due >= 0 && (next < 0 || due < next))
            next = due;
    return next;
}

bool TScaleSimulator::HangUpDue(double nowMs) const
{
    return FConfig.hangUpAfterMs > 0 && nowMs >= FStartMs + FConfig.hangUpAfterMs;
}

void TScaleSimulator::LogHangUp(double nowMs)
{
    Log(nowMs, "hangup");
}

std::string TScaleSimulator::Burst(size_t size)
{
    static const std::string packet = "ST,GS,+00123.45kg ";
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i, ++FBurstPosition)
        out[i] = FConfig.burst == TBurstKind::Garbage ? char(FBurstPosition & 0xFF)
                                                      : packet[FBurstPosition % packet.size()];
    return out;
}

void TScaleSimulator::Send(const std::string &bytes, const char *what, double nowMs)
{
    if (bytes.empty())
        return;
    const std::string heard = AsHeard(bytes);
    Log(nowMs, std::string(what) + " " + std::to_string(heard.size()) + ": " + HexBytes(heard));
    FSend(heard);
}

std::string TScaleSimulator::AsHeard(const std::string &bytes) const
{
    if (Matched())
        return Transcode(bytes, FConfig.line, FConfig.line);
    TSimLine peer = FPeer;
    if (!FConfig.formatKnown) {
        peer.parity = FConfig.line.parity;
        peer.dataBits = FConfig.line.dataBits;
    }
    return Transcode(bytes, FConfig.line, peer);
}

void TScaleSimulator::Log(double nowMs, const std::string &text)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f ", (nowMs - FStartMs) / 1000.0);
    FLog(stamp + text);
}
