// The scale-frame recogniser on arbitrary bytes, as one packet and as a stream.
#include "FuzzSupport.h"
#include "scale/ScaleReading.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A value as readings give it: an optional "-", then digits with at most one point, and no
// zero before another digit at the start.
bool IsValue(const QByteArray &value)
{
    const qsizetype start = value.startsWith('-') ? 1 : 0;
    qsizetype digits = 0;
    qsizetype points = 0;
    for (qsizetype i = start; i < value.size(); ++i) {
        if (IsDigit(value[i]))
            ++digits;
        else if (value[i] == '.')
            ++points;
        else
            return false;
    }
    const bool leadingZero =
        value.size() > start + 1 && value[start] == '0' && IsDigit(value[start + 1]);
    return digits > 0 && points <= 1 && !leadingZero;
}

bool IsLetters(const QByteArray &text)
{
    constexpr qsizetype MaxUnitLength = 5;
    if (text.isEmpty() || text.size() > MaxUnitLength)
        return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

void CheckReading(const TScaleReading &reading)
{
    Check(FormatByName(FormatName(reading.format)) == reading.format);
    Check(!(reading.overload && reading.underload));
    // out of range exactly when there is no value
    Check(reading.value.isEmpty() == (reading.overload || reading.underload));
    if (!reading.value.isEmpty())
        Check(IsValue(reading.value));
    // stable only when the frame says so and can be trusted
    Check(reading.motionKnown || !reading.stable);
    Check(!reading.checksumFailed || !reading.motionKnown);
    Check(reading.tare.isEmpty() || IsValue(reading.tare));
    Check(!reading.unit.startsWith(' ') && !reading.unit.endsWith(' '));
    Check(!reading.checksumFailed || reading.format == TScaleFormat::Toledo);
    Check(!ShortReading(reading).isEmpty());
}

// The reading's weight written as an MT-SICS answer reads back as itself, alone and as the
// last frame after any bytes and a line end.
void CheckRewritten(const QByteArray &bytes, const TScaleReading &reading)
{
    if (reading.value.isEmpty() || !IsLetters(reading.unit))
        return;
    const QByteArray frame = QByteArray("S ") + (reading.stable ? "S " : "D ") + reading.value +
                             ' ' + reading.unit + "\r\n";
    for (const std::optional<TScaleReading> &rewritten :
         {ReadFrame(frame), ReadLastFrame(bytes + "\r\n" + frame)}) {
        Check(rewritten.has_value() && rewritten->format == TScaleFormat::MtSics);
        Check(rewritten->value == reading.value && rewritten->unit == reading.unit);
        Check(rewritten->stable == reading.stable);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    if (const std::optional<TScaleReading> reading = ReadFrame(bytes))
        CheckReading(*reading);
    if (const std::optional<TScaleReading> reading = ReadLastFrame(bytes)) {
        CheckReading(*reading);
        CheckRewritten(bytes, *reading);
    }
    // every frame of a stream lies where it is said to, in order, and the last is the last
    const std::vector<TFrameAt> frames = ReadFrames(bytes);
    qsizetype previousEnd = 0;
    for (const TFrameAt &frame : frames) {
        Check(frame.start >= previousEnd && frame.end > frame.start && frame.end <= bytes.size());
        CheckReading(frame.reading);
        previousEnd = frame.end;
    }
    Check(frames.empty() || ReadLastFrame(bytes).has_value());

    // read as a stream's window: begun maybe inside a line, maybe going on after the end
    const std::optional<TScaleReading> cut = ReadLastFrame(bytes, TBytesStart::MayBeCut);
    if (cut)
        CheckReading(*cut);
    const std::optional<TScaleReading> goingOn =
        ReadLastFrame(bytes, TBytesStart::LineStart, TBytesEnd::MayGoOn);
    if (goingOn) {
        // a frame that waits for nothing is read alike when the packet has ended
        CheckReading(*goingOn);
        const std::optional<TScaleReading> ended = ReadLastFrame(bytes);
        Check(ended && ended->format == goingOn->format && ended->value == goingOn->value &&
              ended->checksumFailed == goingOn->checksumFailed);
    }
    const std::vector<TFrameAt> waiting = ReadFrames(bytes, TBytesEnd::MayGoOn);
    Check(waiting.size() <= frames.size() && waiting.size() + 1 >= frames.size());
    for (const TFrameAt &frame : waiting)
        CheckReading(frame.reading);
    return 0;
}
