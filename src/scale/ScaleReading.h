#pragma once
// What a weighing scale's frame says: its weight, unit and state, read from the bytes of the
// common serial formats of scale indicators. One table knows the formats; each has a small
// reader of its own (FormatReaders.h).

#include <QByteArray>

#include <optional>
#include <vector>

enum class TScaleFormat { Toledo, MtSics, Sma, AnD, Sartorius, Ohaus, Cas, DiniArgeo };

// "toledo", "mt-sics", "sma", "and", "sartorius", "ohaus", "cas", "dini"
QByteArray FormatName(TScaleFormat format);
// The format of such a name, in any case; nothing for another name.
std::optional<TScaleFormat> FormatByName(const QByteArray &name);

struct TScaleReading {
    TScaleFormat format = TScaleFormat::Toledo;
    // The weight as the scale sent it: a "-" kept, a "+" dropped, the decimal point where the
    // scale put it, leading blanks and zeros gone but the one before the point ("-12.50",
    // "0.000"). Empty exactly when the frame reports an overload or underload: what stands in
    // its digits then (blanks, nines, the capacity) is no weight.
    QByteArray value;
    // As sent, without blanks ("kg", "g", "lb", "PC"); empty when the frame has none.
    QByteArray unit;
    // True only when the frame says the weight is stable, and its checksum, if any, matched.
    bool stable = false;
    // False when the frame says nothing of motion (an out-of-range state without one) or cannot
    // be trusted (its checksum failed); `stable` is false then.
    bool motionKnown = true;
    enum class TKind { Gross, Net, Tare, Unknown } kind = TKind::Unknown;
    // Where the frame has one (Toledo's tare digits, placed like the weight), else empty.
    QByteArray tare;
    bool overload = false;
    bool underload = false;
    // A Toledo frame whose checksum byte does not match its bytes.
    bool checksumFailed = false;
};

// A reading's value as a number: the weight, and how many decimals the scale sent, whose last
// is the display step ("12.50": 12.5 and 2; "1250": 1250 and 0). Nothing for an empty value
// (out of range) or one that is no number.
struct TWeightNumber {
    double weight = 0;
    int decimals = 0;
};
std::optional<TWeightNumber> WeightNumber(const QByteArray &value);

// The reading of one packet that is exactly one frame with its terminator; nothing when the
// packet is no frame of a known format (a partial frame, several frames, noise).
std::optional<TScaleReading> ReadFrame(const QByteArray &packet);

// Where bytes searched for frames begin: at a line's start (a packet's first byte), or maybe
// inside a line (the end of a longer stream), whose cut tail is then never read as a line.
enum class TBytesStart { LineStart, MayBeCut };
// Where they end: at the packet's end, or where more may follow at once (a stream read as it
// comes). Then a Toledo frame whose CR is the last byte waits for the next byte, which may be
// its checksum.
enum class TBytesEnd { PacketEnd, MayGoOn };

// The last complete frame in bytes that may hold several frames and a partial one at either
// end, as a streaming scale sends them; nothing when there is none, or when the last frame
// waits for its checksum. A frame counts only when its line holds nothing else: noise glued to
// a frame hides it.
std::optional<TScaleReading> ReadLastFrame(QByteArrayView bytes,
                                           TBytesStart start = TBytesStart::LineStart,
                                           TBytesEnd end = TBytesEnd::PacketEnd);

// A frame found among bytes: its reading and where it lies.
struct TFrameAt {
    TScaleReading reading;
    qsizetype start = 0; // its first byte
    qsizetype end = 0;   // just past it: its terminator, and Toledo's checksum byte when there
};

// Every complete frame in bytes that may hold several frames and a partial one at either end,
// in order, each found as ReadLastFrame finds the last, which is the last of them. A frame
// counts only when its line holds nothing else; a line at the very start of the bytes counts
// as whole, so where the bytes may begin inside a frame, a frame that starts at 0 is suspect.
std::vector<TFrameAt> ReadFrames(QByteArrayView bytes, TBytesEnd end = TBytesEnd::PacketEnd);

// A request that only reads the weight, and the format whose scales answer it.
struct TReadOnlyRequest {
    TScaleFormat format;
    QByteArray bytes;
};
// The requests that may be sent to a scale whose format is not known yet, in the order they go
// out: by the manuals of every known format, none of them is read as a command that zeroes,
// tares, prints elsewhere, presets or sets anything (the reasons beside the table). Each ends
// its own line, so that a scale that reads lines takes each as a command of its own.
const std::vector<TReadOnlyRequest> &ReadOnlyRequests();
// Sent before the first request of a round: it ends whatever a scale that reads lines holds of
// an unfinished line (bytes sent at other settings come to it as noise), so that the first
// request is a line of its own. An empty line is no command of any known format.
inline constexpr char RequestLineEnd[] = "\r\n";

// A short form for a small status panel:
//   "123.45 kg"   stable weight (gross, or the kind unknown)
//   "~123.45 kg"  not stable
//   "12.50 kg N"  net; " T" marks a tare
//   "OL" / "UL"   overload / underload (the number, if any, is meaningless then)
//   "CKS?"        the checksum failed: nothing of the frame can be trusted
QByteArray ShortReading(const TScaleReading &reading);
