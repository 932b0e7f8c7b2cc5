/*
 * Plays a scale against a console, driven by its host through calls that pass the current time.
 * Receive hands console bytes to the replay, the fixed query and the format in turn, while Tick
 * sends what has fallen due and NextDueMs tells the host when to call it again. Scheduled moments
 * are absolute milliseconds, and a negative one means nothing is scheduled. Output framed at the
 * scale's own settings goes through Send, which turns it into what the console's UART would read;
 * replayed chunks carry their own settings and go to Emit directly.
 */
#include "scalesim/ScaleSimulator.h"

#include "text/EscapeNotation.h"

#include <cstdio>

namespace {

// The longest query tail kept while waiting for the query; more is noise.
constexpr size_t HeardLimit = 4096;

// Bytes as space-separated upper-case hexadecimal pairs, for the log.
std::string HexBytes(const std::string &bytes)
{
    // The high half of each byte comes first, so CR LF gives "0D 0A".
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

// The console is taken to have the scale's own settings until SetPeerLine says otherwise, so the
// scale begins matched.
TScaleSimulator::TScaleSimulator(const TScaleConfig &config, TSend send, TLog log)
    : FConfig(config), FSend(std::move(send)), FLog(std::move(log)), FPeer(config.line)
{
    if (FConfig.replay.Loaded())
        FReplay = std::make_unique<TReplay>(FConfig.replay, FConfig.replayLoop);
    if (FConfig.format)
        FFormat = std::make_unique<TFormatScale>(*FConfig.format);
}

void TScaleSimulator::Start(double nowMs)
{
    FStartMs = nowMs;
    Log(nowMs, "start scale " + SimLineText(FConfig.line) + " console " +
                   SimLineText(FPeer, FConfig.formatKnown));
    if (FFormat)
        Log(nowMs, "plays " + FFormat->Description());
    // The first frame comes one full period after the start, while the first ask is due at once.
    if (StreamEveryMs() > 0)
        FNextStreamMs = nowMs + StreamEveryMs();
    if (!FConfig.ask.empty())
        FNextAskMs = nowMs;
    if (FReplay) {
        const TReplayScript &script = FReplay->Script();
        Log(nowMs, "replay " + std::to_string(script.chunks) + " chunks, " +
                       std::to_string(script.queries) + " queries" +
                       (script.port.isEmpty() ? "" : " of " + script.port.toStdString()) +
                       (FConfig.replayLoop ? ", looped" : "") +
                       "; it begins when the console opens the line");
    }
}

void TScaleSimulator::ConsoleOpened(double nowMs)
{
    Log(nowMs, "console opened the line");
    // Opening the line again does not restart a replay, nor does opening it after a query has
    // already begun one.
    if (FReplay && !FReplay->Started()) {
        FReplay->Start(nowMs);
        Log(nowMs, "replay begins");
    }
}

void TScaleSimulator::SetPeerLine(const TSimLine &line, double nowMs)
{
    // With the format unknown, a change of parity or data bits alone counts as no change and FPeer
    // keeps its old values.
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
    FReceivedBytes += bytes.size();
    Log(nowMs, "rx " + std::to_string(bytes.size()) + ": " + HexBytes(bytes) + " | line " +
                   SimLineText(FPeer, FConfig.formatKnown) + (Matched() ? " match" : " mismatch"));
    if (FReplay) {
        // Taken before Heard, because these bytes may themselves start the replay and the log has
        // to tell the two cases apart.
        const bool started = FReplay->Started();
        if (const qint64 line = FReplay->Heard(bytes, nowMs))
            Log(nowMs, "query of record line " + std::to_string(line) +
                           (started ? "" : "; replay begins"));
    }
    Answer(bytes, nowMs);
    AnswerAsFormat(bytes, nowMs);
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
    // A query may arrive in pieces, so the chunks are joined and the query must stand at their
    // very end. With the query "XB" and CR, a chunk "X" gives nothing, and "B" with CR then brings
    // the reply. Noise before the query does no harm.
    FHeard += bytes;
    // Cut from the front, since only the latest bytes can still become the end of a query.
    if (FHeard.size() > HeardLimit)
        FHeard.erase(0, FHeard.size() - HeardLimit);
    const size_t size = FConfig.query.size();
    if (FHeard.size() >= size && FHeard.compare(FHeard.size() - size, size, FConfig.query) == 0) {
        FHeard.clear();
        Send(FConfig.reply, "reply", nowMs);
    }
}

void TScaleSimulator::AnswerAsFormat(const std::string &bytes, double nowMs)
{
    if (!FFormat || !FFormat->Answers())
        return;
    // The format counts its time from the scale's start, not on the host's clock.
    const double sinceStartMs = nowMs - FStartMs;
    if (!Matched()) {
        Send(FFormat->Frame(sinceStartMs), "reply", nowMs);
        return;
    }
    Send(FFormat->Receive(bytes, sinceStartMs), "reply", nowMs);
    // Must follow the format's Receive, as a command may have switched its streaming on or off.
    KeepStreamPace(nowMs);
}

std::string TScaleSimulator::StreamedFrame(double nowMs)
{
    return FFormat ? FFormat->Frame(nowMs - FStartMs) : FConfig.reply;
}

int TScaleSimulator::StreamEveryMs() const
{
    // A configured period goes before the format's own.
    if (FConfig.streamEveryMs > 0)
        return FConfig.streamEveryMs;
    return FFormat && FFormat->Streams() ? TFormatScale::RepeatEveryMs : 0;
}

void TScaleSimulator::KeepStreamPace(double nowMs)
{
    // A schedule that is already running is left alone, so a command in mid-stream does not shift
    // the next frame.
    if (StreamEveryMs() == 0)
        FNextStreamMs = -1;
    else if (FNextStreamMs < 0)
        FNextStreamMs = nowMs + StreamEveryMs();
}

void TScaleSimulator::TimeAnswer(const std::string &bytes, double nowMs)
{
    // Bytes count as an answer only while an ask is open; the ask closes at the first complete
    // answer, and later chunks are not timed.
    if (FAskedAtMs < 0)
        return;
    FAnswer += bytes;
    // The search runs over everything since the ask, so an expected answer split over chunks is
    // still found.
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
        Send(StreamedFrame(nowMs), "frame", nowMs);
        // Counting from the due time rather than from now keeps late ticks from adding up. With a
        // period of 100, a frame due at 1000 and sent at 1030 is followed by one at 1100. Sent
        // only at 1250, it would leave 1100 in the past, so the next is set to 1350.
        FNextStreamMs += StreamEveryMs();
        if (FNextStreamMs < nowMs) // fell behind: keep the pace, drop the backlog
            FNextStreamMs = nowMs + StreamEveryMs();
    }
    if (FFormat)
        Send(FFormat->TakeDue(nowMs - FStartMs), "reply", nowMs);
    if (FNextAskMs >= 0 && nowMs >= FNextAskMs) {
        // An ask still open when the next falls due is logged as unanswered, with whatever came in
        // meanwhile, before its state is overwritten.
        if (FAskedAtMs >= 0)
            Log(nowMs, "no answer: " + HexBytes(FAnswer));
        FAnswer.clear();
        FAskedAtMs = nowMs;
        Send(FConfig.ask, "ask", nowMs);
        FNextAskMs = FConfig.askEveryMs > 0 ? nowMs + FConfig.askEveryMs : -1;
        // Tail and stall are both timed from this ask and replace what the previous ask had
        // scheduled.
        FNextTailMs = FConfig.askTail.empty() ? -1 : nowMs + FConfig.askTailAfterMs;
        FStallUntilMs = FConfig.stallAfterAskMs > 0 ? nowMs + FConfig.stallAfterAskMs : -1;
    }
    // A stall that is over has to be cleared, or NextDueMs would go on returning a moment in the
    // past.
    if (FStallUntilMs >= 0 && nowMs >= FStallUntilMs)
        FStallUntilMs = -1;
    if (FNextTailMs >= 0 && nowMs >= FNextTailMs) {
        FNextTailMs = -1;
        Send(FConfig.askTail, "tail", nowMs);
    }
    Replay(nowMs);
}

void TScaleSimulator::Replay(double nowMs)
{
    if (!FReplay)
        return;
    while (const TReplayStep *step = FReplay->TakeDue(nowMs)) {
        // At the settings it was received at, a chunk arrives as it was recorded.
        const bool same = SameLine(step->line, FPeer, FConfig.formatKnown);
        // Recorded bytes are already what a console read at those settings. AsHeard would still
        // cut them to the data bits, so it is used only when the settings differ.
        Emit(same ? step->bytes : AsHeard(step->bytes, step->line), "replay", nowMs);
        if (FReplay->Finished())
            Log(nowMs, "replay over");
    }
    if (const TReplayStep *query = FReplay->TakeLongWait(nowMs))
        Log(nowMs, "replay waits for query " + std::to_string(query->recordLine) + ": " +
                       EncodeEscapes(QByteArray::fromStdString(query->bytes)).toStdString());
}

double TScaleSimulator::NextDueMs() const
{
    double next = -1;
    const double held = FFormat ? FFormat->NextDueMs() : -1.0;
    // The format's moment and the hang-up are relative to the start and are moved to the host's
    // clock here. The smallest value that is not negative wins, and -1 remains if there is none.
    for (double due : {FNextStreamMs, FNextAskMs, FNextTailMs, FStallUntilMs,
                       FReplay ? FReplay->NextDueMs() : -1.0, held >= 0 ? FStartMs + held : -1.0,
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
    LogReceived(nowMs);
}

void TScaleSimulator::LogReceived(double nowMs)
{
    Log(nowMs, "received " + std::to_string(FReceivedBytes) + " bytes in all");
}

std::string TScaleSimulator::Burst(size_t size)
{
    static const std::string packet = "ST,GS,+00123.45kg ";
    std::string out(size, '\0');
    // The position lives on between calls, so the stream has no seam. The packet has 18
    // characters: after a first Burst(10), the next one begins at its character 10 and wraps to 0
    // after eight bytes.
    for (size_t i = 0; i < size; ++i, ++FBurstPosition)
        out[i] = FConfig.burst == TBurstKind::Garbage ? char(FBurstPosition & 0xFF)
                                                      : packet[FBurstPosition % packet.size()];
    return out;
}

void TScaleSimulator::Send(const std::string &bytes, const char *what, double nowMs)
{
    Emit(AsHeard(bytes, FConfig.line), what, nowMs);
}

void TScaleSimulator::Emit(const std::string &heard, const char *what, double nowMs)
{
    // Callers pass on results without checking them: an empty one is neither sent nor logged.
    if (heard.empty())
        return;
    Log(nowMs, std::string(what) + " " + std::to_string(heard.size()) + ": " + HexBytes(heard));
    FSend(heard);
}

std::string TScaleSimulator::AsHeard(const std::string &bytes, const TSimLine &sentAt) const
{
    // Even with equal settings the bytes go through Transcode, which clears the bits above the
    // data bits: at 7 data bits 0xC1 arrives as 0x41.
    if (SameLine(sentAt, FPeer, FConfig.formatKnown))
        return Transcode(bytes, sentAt, sentAt);
    TSimLine peer = FPeer;
    // Unseen parity and data bits are assumed to equal the sender's, so they cause no garbling of
    // their own.
    if (!FConfig.formatKnown) {
        peer.parity = sentAt.parity;
        peer.dataBits = sentAt.dataBits;
    }
    return Transcode(bytes, sentAt, peer);
}

void TScaleSimulator::Log(double nowMs, const std::string &text)
{
    char stamp[32];
    // The stamp is in seconds since Start: 1500 ms after it reads "1.500 ".
    std::snprintf(stamp, sizeof stamp, "%.3f ", (nowMs - FStartMs) / 1000.0);
    FLog(stamp + text);
}
