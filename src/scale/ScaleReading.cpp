#include "scale/ScaleReading.h"

#include "scale/FormatReaders.h"

#include <algorithm>
#include <iterator>

namespace {

struct TFormat {
    TScaleFormat format;
    const char *name;
    TFrameReader read;
};

// The formats in the order they are tried: the ones with a fixed start or length first, the
// loosest (Ohaus) last. A frame that fits two of them (a Sartorius line with a blank for its
// sign is an Ohaus line too) is named by the first; the two read it alike.
const TFormat Formats[] = {
    {TScaleFormat::Toledo, "toledo", ReadToledo},
    {TScaleFormat::Sma, "sma", ReadSma},
    {TScaleFormat::MtSics, "mt-sics", ReadMtSics},
    {TScaleFormat::AnD, "and", ReadAnD},
    {TScaleFormat::Cas, "cas", ReadCas},
    {TScaleFormat::DiniArgeo, "dini", ReadDiniArgeo},
    {TScaleFormat::Sartorius, "sartorius", ReadSartorius},
    {TScaleFormat::Ohaus, "ohaus", ReadOhaus},
};

constexpr char Cr = '\r';
constexpr char Lf = '\n';
// No text frame of the known formats is longer (with its end).
constexpr qsizetype MaxLineLength = 64;
constexpr qsizetype SmaFrameLength = 20;

// What every reading holds to, whatever its format: out of range, the digits are no weight;
// a frame whose checksum failed says nothing that can be trusted, its motion included.
std::optional<TScaleReading> Read(TFrameReader reader, QByteArrayView frame)
{
    std::optional<TScaleReading> reading = reader(frame);
    if (!reading)
        return reading;
    if (reading->overload || reading->underload)
        reading->value.clear();
    if (reading->checksumFailed) {
        reading->stable = false;
        reading->motionKnown = false;
    }
    return reading;
}

std::optional<TScaleReading> ReadView(QByteArrayView frame)
{
    for (const TFormat &format : Formats) {
        if (std::optional<TScaleReading> reading = Read(format.read, frame))
            return reading;
    }
    return std::nullopt;
}

// A Toledo frame that starts at `start` and ends with the CR at `cr`. A byte after the CR is
// its checksum when it matches; one that does not match is a failed checksum unless it is the
// next frame's STX.
std::optional<TFrameAt> ToledoInStream(QByteArrayView bytes, qsizetype start, qsizetype cr)
{
    const QByteArrayView frame = bytes.sliced(start, cr + 1 - start);
    if (cr + 1 < bytes.size()) {
        std::optional<TScaleReading> checked =
            Read(ReadToledo, bytes.sliced(start, frame.size() + 1));
        if (checked && (!checked->checksumFailed || bytes[cr + 1] != Toledo::Stx))
            return TFrameAt{*checked, start, cr + 2};
    }
    if (std::optional<TScaleReading> reading = Read(ReadToledo, frame))
        return TFrameAt{*reading, start, cr + 1};
    return std::nullopt;
}

// Whether the CR at `cr`, the last of the bytes, may end a Toledo frame whose checksum byte
// is still to come.
bool AwaitsChecksum(QByteArrayView bytes, qsizetype cr, TBytesEnd end)
{
    if (end == TBytesEnd::PacketEnd || cr + 1 != bytes.size())
        return false;
    for (const qsizetype length : {Toledo::FrameLength, Toledo::ShortFrameLength}) {
        const qsizetype start = cr + 1 - length;
        if (start >= 0 && bytes[start] == Toledo::Stx)
            return true;
    }
    return false;
}

// Where the text line that ends with the CR at `cr` starts: after the CR or LF before it, or
// at the start of the bytes when they start at a line's start; -1 when it would be longer
// than any frame or may have been cut.
qsizetype LineStart(QByteArrayView bytes, qsizetype cr, TBytesStart start)
{
    const qsizetype limit = std::max<qsizetype>(0, cr - MaxLineLength);
    for (qsizetype i = cr - 1; i >= limit; --i) {
        if (bytes[i] == Cr || bytes[i] == Lf)
            return i + 1;
    }
    return limit == 0 && start == TBytesStart::LineStart ? 0 : -1;
}

// A frame of any format that ends with the CR at `cr` (with the LF or checksum after it).
std::optional<TFrameAt> FrameEndingAt(QByteArrayView bytes, qsizetype cr, TBytesStart lineStart)
{
    for (const qsizetype length : {Toledo::FrameLength, Toledo::ShortFrameLength}) {
        const qsizetype start = cr + 1 - length;
        if (start >= 0 && bytes[start] == Toledo::Stx) {
            if (std::optional<TFrameAt> found = ToledoInStream(bytes, start, cr))
                return found;
        }
    }
    const qsizetype smaStart = cr + 1 - SmaFrameLength;
    if (smaStart >= 0 && bytes[smaStart] == Lf) {
        if (std::optional<TScaleReading> reading =
                Read(ReadSma, bytes.sliced(smaStart, SmaFrameLength)))
            return TFrameAt{*reading, smaStart, cr + 1};
    }
    const qsizetype start = LineStart(bytes, cr, lineStart);
    if (start < 0)
        return std::nullopt;
    const qsizetype end = cr + 1 < bytes.size() && bytes[cr + 1] == Lf ? cr + 2 : cr + 1;
    if (std::optional<TScaleReading> reading = ReadView(bytes.sliced(start, end - start)))
        return TFrameAt{*reading, start, end};
    return std::nullopt;
}

} // namespace

QByteArray FormatName(TScaleFormat format)
{
    const auto found = std::find_if(std::begin(Formats), std::end(Formats),
                                    [format](const TFormat &f) { return f.format == format; });
    return found->name;
}

std::optional<TScaleFormat> FormatByName(const QByteArray &name)
{
    const auto found =
        std::find_if(std::begin(Formats), std::end(Formats), [&name](const TFormat &f) {
            return name.compare(f.name, Qt::CaseInsensitive) == 0;
        });
    if (found == std::end(Formats))
        return std::nullopt;
    return found->format;
}

std::optional<TScaleReading> ReadFrame(const QByteArray &packet)
{
    return ReadView(packet);
}

std::optional<TWeightNumber> WeightNumber(const QByteArray &value)
{
    bool ok = false;
    const double weight = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const qsizetype point = value.indexOf('.');
    return TWeightNumber{weight, point < 0 ? 0 : int(value.size() - point - 1)};
}

std::optional<TScaleReading> ReadLastFrame(QByteArrayView bytes, TBytesStart start, TBytesEnd end)
{
    // the line end last of all, found first: a stream's frames come one after the other, and
    // only the last is read
    qsizetype cr = bytes.lastIndexOf(Cr);
    if (cr >= 0 && AwaitsChecksum(bytes, cr, end))
        return std::nullopt;
    if (start == TBytesStart::LineStart) {
        if (std::optional<TScaleReading> whole = ReadView(bytes))
            return whole;
    }
    for (; cr >= 0; cr = cr > 0 ? bytes.lastIndexOf(Cr, cr - 1) : -1) {
        if (std::optional<TFrameAt> found = FrameEndingAt(bytes, cr, start))
            return found->reading;
    }
    return std::nullopt;
}

std::vector<TFrameAt> ReadFrames(QByteArrayView bytes, TBytesEnd end)
{
    std::vector<TFrameAt> frames;
    // a CR inside a frame found (Toledo's checksum byte may be one) ends no other frame
    qsizetype next = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != Cr || i < next || AwaitsChecksum(bytes, i, end))
            continue;
        std::optional<TFrameAt> found = FrameEndingAt(bytes, i, TBytesStart::LineStart);
        // a frame that reaches back into the one before it is no frame of its own
        if (found && found->start >= next) {
            next = found->end;
            frames.push_back(*found);
        }
    }
    return frames;
}

const std::vector<TReadOnlyRequest> &ReadOnlyRequests()
{
    // From the makers' manuals. A scan sends these only where a scale stayed silent through
    // the listen, so a scale that streams (Toledo continuous, CAS, SMA repeat) gets none. Scales
    // that read lines act on a whole line, or on a command and its argument (Dini Argeo's
    // "W<tare>"); the WILDCAT reads single letters anywhere (C, T, Z change it; P and S send
    // its demand output on this very line, a read). What each line means to each format:
    //
    // request       serves     read by the other formats as
    // SI CR LF      MT-SICS    A&D: the weight now. SMA (LF SI CR): no command. Sartorius
    //                          without ESC: "S" restarts only as "S CR", SI is none. Toledo
    //                          continuous "S" (IND445: the counting reference; KERN FTC has
    //                          no S) is read only in continuous mode, where it streams.
    //                          WILDCAT: S sends the weight. Ohaus, Dini Argeo, CAS: none.
    // Q CR LF       A&D        SMA (LF Q CR): the weight when stable. Sartorius without ESC:
    //                          a beep. MT-SICS: ES. Ohaus, Dini Argeo, CAS, Toledo: none.
    // IP CR LF      Ohaus      MT-SICS: ES (the I commands only inquire). SMA: I, the scale's
    //                          information, or none. WILDCAT: P sends the weight. Others: none.
    // READ CR LF    Dini Argeo A&D reads R alone as re-zero, READ is none (EC,E1). SMA: R, the
    //                          weight, or none. MT-SICS: ES. Sartorius: "R" only as "R CR".
    // ESC P CR LF   Sartorius  A&D: the weight when stable. MT-SICS: ES. SMA (LF ESC P CR):
    //                          none. WILDCAT: P sends the weight. Others: none.
    //
    // Left out: SMA's "LF W CR", which a Dini Argeo reads as a preset tare ("W" and its value,
    // an empty one included), and Toledo's "W" for the same reason; SMA scales that answer Q
    // are found by A&D's request. The formats' other reads add nothing: S and SP wait for a
    // stable weight, SIR and CP repeat until stopped. CAS indicators stream and have no request
    // common to their models. Zero, tare, clear, print-key, preset and set commands of any
    // format are never sent unasked.
    static const std::vector<TReadOnlyRequest> requests = {
        {TScaleFormat::MtSics, "SI\r\n"},       {TScaleFormat::AnD, "Q\r\n"},
        {TScaleFormat::Ohaus, "IP\r\n"},        {TScaleFormat::DiniArgeo, "READ\r\n"},
        {TScaleFormat::Sartorius, "\x1bP\r\n"},
    };
    return requests;
}

QByteArray ShortReading(const TScaleReading &reading)
{
    if (reading.checksumFailed)
        return "CKS?";
    if (reading.overload)
        return "OL";
    if (reading.underload)
        return "UL";
    // one allocation for the whole text: a moving weight makes a new text for every frame
    constexpr qsizetype Marks = 4; // "~", the blank before the unit, " N"
    QByteArray text;
    text.reserve(reading.value.size() + reading.unit.size() + Marks);
    if (!reading.stable)
        text += '~';
    text += reading.value;
    if (!reading.unit.isEmpty()) {
        text += ' ';
        text += reading.unit;
    }
    if (reading.kind == TScaleReading::TKind::Net)
        text += " N";
    else if (reading.kind == TScaleReading::TKind::Tare)
        text += " T";
    return text;
}
