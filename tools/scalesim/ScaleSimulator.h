#pragma once
// A weighing scale on a serial line, without any line of its own: the host feeds it what the
// console sent and the console's line settings, asks it to act on time, and carries what it
// sends. The virtual line of the tests hosts it in-process; ks-scalesim hosts it on a
// pseudo-terminal.
//
// With the console's settings equal to its own the scale behaves exactly: it answers its
// query with its reply and streams clean frames. With other settings it answers every chunk
// it receives, and streams, with its reply as the console's mismatched UART would read it.

#include "scalesim/FormatScale.h"
#include "scalesim/RecordReplay.h"
#include "scalesim/SimLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class TBurstKind { None, Garbage, Flood };

struct TScaleConfig {
    TSimLine line;         // the scale's own settings
    std::string query;     // bytes; empty: answers nothing
    std::string reply;     // bytes of the answer and of each streamed frame
    int streamEveryMs = 0; // > 0: sends the reply every so many milliseconds unasked
    std::string ask;       // bytes the scale sends to the console itself (answer-mode tests)
    int askEveryMs = 0;    // 0: asks once, at start
    std::string expect;    // the awaited answer to `ask`; empty: the first chunk counts
    std::string askTail;   // bytes sent `askTailAfterMs` after each ask, while the console answers
    int askTailAfterMs = 0;
    int stallAfterAskMs = 0; // reads nothing so long after each ask: a long answer has to wait
    int hangUpAfterMs = 0;   // > 0: the host hangs up after so many milliseconds
    TBurstKind burst = TBurstKind::None; // an endless stream at full speed
    bool formatKnown = true; // false on a pseudo-terminal: parity and data bits are not seen
    TReplayScript replay;    // loaded: plays this record instead of answering a query
    bool replayLoop = false; // the record again from its start once it is over
    // set: a scale of a common format, whose frames and answers take the place of `reply`;
    // one that streams sends every `streamEveryMs`, or every TFormatScale::RepeatEveryMs
    std::optional<TFormatPlay> format;
};

class TScaleSimulator {
public:
    using TSend = std::function<void(const std::string &bytes)>;
    using TLog = std::function<void(const std::string &line)>;

    TScaleSimulator(const TScaleConfig &config, TSend send, TLog log);

    const TScaleConfig &Config() const { return FConfig; }
    bool Matched() const { return SameLine(FConfig.line, FPeer, FConfig.formatKnown); }

    void Start(double nowMs);
    // The console has opened the line: a replay begins.
    void ConsoleOpened(double nowMs);
    // The console's settings; a change is logged.
    void SetPeerLine(const TSimLine &line, double nowMs);
    void Receive(const std::string &bytes, double nowMs);
    // Streams and asks when they are due.
    void Tick(double nowMs);
    // The next moment Tick has something to do; negative when nothing is scheduled.
    double NextDueMs() const;
    bool HangUpDue(double nowMs) const;
    // Whether the host is to leave the line unread now (see stallAfterAskMs).
    bool Stalled(double nowMs) const { return FStallUntilMs >= 0 && nowMs < FStallUntilMs; }
    // The hang-up, and what was received in all.
    void LogHangUp(double nowMs);
    // Every byte the console sent since the start, whether the scale read it or not: a scale
    // that streams is to get none from a scan.
    std::uint64_t ReceivedBytes() const { return FReceivedBytes; }
    // "received N bytes in all", for the log's reader.
    void LogReceived(double nowMs);
    // A line of the host's own in the log, stamped like the scale's.
    void Log(double nowMs, const std::string &text);

    // The next `size` bytes of the endless burst (Garbage: all 256 byte values in turn;
    // Flood: one packet that never ends).
    std::string Burst(size_t size);

private:
    // Sends bytes framed at the scale's own settings.
    void Send(const std::string &bytes, const char *what, double nowMs);
    // Sends bytes as they reach the console.
    void Emit(const std::string &heard, const char *what, double nowMs);
    // The bytes as the console's UART reads them when they are sent at `sentAt`.
    std::string AsHeard(const std::string &bytes, const TSimLine &sentAt) const;
    void Replay(double nowMs);
    void Answer(const std::string &bytes, double nowMs);
    void AnswerAsFormat(const std::string &bytes, double nowMs);
    // What the scale streams now: its reply, or its format's frame.
    std::string StreamedFrame(double nowMs);
    // How often it streams now; 0: it does not.
    int StreamEveryMs() const;
    // Streams from now on, or stops, as the scale's format asked for.
    void KeepStreamPace(double nowMs);
    void TimeAnswer(const std::string &bytes, double nowMs);

    TScaleConfig FConfig;
    TSend FSend;
    TLog FLog;
    TSimLine FPeer;
    double FStartMs = 0;
    double FNextStreamMs = -1;
    double FNextAskMs = -1;
    double FAskedAtMs = -1;
    double FNextTailMs = -1;
    double FStallUntilMs = -1;
    std::string FHeard;  // received since the last answer
    std::string FAnswer; // received since the last ask
    size_t FBurstPosition = 0;
    std::uint64_t FReceivedBytes = 0;
    std::unique_ptr<TReplay> FReplay;
    std::unique_ptr<TFormatScale> FFormat;
};
