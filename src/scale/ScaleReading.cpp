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

std::optional<TScaleReading> ReadView(QByteArrayView frame)
{
    for (const TFormat &format : Formats) {
        if (std::optional<TScaleReading> reading = format.read(frame))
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
        std::optional<TScaleReading> checked = ReadToledo(bytes.sliced(start, frame.size() + 1));
        if (checked && (!checked->checksumFailed || bytes[cr + 1] != Toledo::Stx))
            return TFrameAt{*checked, start, cr + 2};
    }
    if (std::optional<TScaleReading> reading = ReadToledo(frame))
        return TFrameAt{*reading, start, cr + 1};
    return std::nullopt;
}

// Where the text line that ends with the CR at `cr` starts: after the CR or LF before it, or
// at the start of the bytes; -1 when it would be longer than any frame.
qsizetype LineStart(QByteArrayView bytes, qsizetype cr)
{
    const qsizetype limit = std::max<qsizetype>(0, cr - MaxLineLength);
    for (qsizetype i = cr - 1; i >= limit; --i) {
        if (bytes[i] == Cr || bytes[i] == Lf)
            return i + 1;
    }
    return limit == 0 ? 0 : -1;
}

// A frame of any format that ends with the CR at `cr` (with the LF or checksum after it).
std::optional<TFrameAt> FrameEndingAt(QByteArrayView bytes, qsizetype cr)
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
        if (std::optional<TScaleReading> reading = ReadSma(bytes.sliced(smaStart, SmaFrameLength)))
            return TFrameAt{*reading, smaStart, cr + 1};
    }
    const qsizetype start = LineStart(bytes, cr);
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

std::optional<TScaleReading> ReadLastFrame(const QByteArray &bytes)
{
    if (std::optional<TScaleReading> whole = ReadView(bytes))
        return whole;
    const QByteArrayView view(bytes);
    for (qsizetype i = view.size() - 1; i >= 0; --i) {
        if (view[i] != Cr)
            continue;
        if (std::optional<TFrameAt> found = FrameEndingAt(view, i))
            return found->reading;
    }
    return std::nullopt;
}

std::vector<TFrameAt> ReadFrames(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    std::vector<TFrameAt> frames;
    // a CR inside a frame found (Toledo's checksum byte may be one) ends no other frame
    qsizetype next = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i] != Cr || i < next)
            continue;
        std::optional<TFrameAt> found = FrameEndingAt(view, i);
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
    // From the makers' manuals; each only reads:
    // - MT-SICS "SI": the weight now, stable or not ("S" would wait for stability). A&D
    //   balances take SI as Q.
    // - SMA "W", framed LF ... CR: the weight now.
    // - A&D "Q": the weight now.
    // - Sartorius SBI ESC P: print, as the print key (CR LF after it are optional).
    // - Ohaus "IP": print now, stable or not.
    // - Dini Argeo "READ": the weight string.
    // Left out: Toledo's "W" (Toledo scales stream without a request anyway) because a Dini
    // Argeo reads W and a number, ended by CR LF, as a preset tare; SMA's W keeps its own
    // framing, LF before and a lone CR after. CAS indicators stream as well and have no request
    // common to their models. Zero (Z), tare (T), ESC T, ESC U, ESC V and the like change a
    // scale and are never sent unasked. Sartorius's ESC P has no line end of its own: it goes
    // last, so that no scale that reads lines takes it and the next request for one command.
    static const std::vector<TReadOnlyRequest> requests = {
        {TScaleFormat::MtSics, "SI\r\n"},      {TScaleFormat::Sma, "\nW\r"},
        {TScaleFormat::AnD, "Q\r\n"},          {TScaleFormat::Ohaus, "IP\r\n"},
        {TScaleFormat::DiniArgeo, "READ\r\n"}, {TScaleFormat::Sartorius, "\x1bP"},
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
