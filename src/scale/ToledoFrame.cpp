// Toledo continuous output, streamed without a request by many indicators (Mettler Toledo,
// Ohaus, Fairbanks, Rice Lake, Cardinal):
//   STX SWA SWB SWC  W W W W W W  T T T T T T  CR  [CKS]
// What the makers' manuals say, and where they differ:
// - SWA bits 0-2 place the decimal point in the six weight digits: 0 XXXX00, 1 XXXXX0,
//   2 XXXXXX, 3 XXXXX.X, 4 XXXX.XX, 5 XXX.XXX, 6 XX.XXXX, 7 X.XXXXX. The dummy zeros are among
//   the six digits, so codes 0-2 all read as a whole number. Bits 3-4 give the increment;
//   bit 5 is 1 for Mettler Toledo and Ohaus, another maker documents bits 5 and 6 the other
//   way round, so no constant bit is checked.
// - SWB: bit 0 net, bit 1 negative, bit 2 out of range (over capacity or under zero, one bit
//   for both: read as underload when negative), bit 3 motion, bit 4 kg (0: lb), bit 5 always 1
//   (Fairbanks documents 0), bit 6 not zeroed since power-up.
// - SWC bits 0-2 (Ohaus's table; Mettler Toledo documents bit 0 as grams and bits 1-2 as 0,
//   which agrees): 0 lb or kg by SWB bit 4, 1 g, 2 t, 3 oz, 6 ton, 7 no unit, 4 and 5 unused.
//   One maker uses bit 0 for lb instead; its pound frames read as grams here.
// - Weight and tare: six digits each, no point, no sign; Fairbanks suppresses leading zeros
//   as blanks.
// - CKS, optional: the two's complement of the seven low bits of the sum of all bytes from STX
//   to CR. Seven bits do not see bit 7 of the bytes, which may carry parity on a 7-bit line;
//   the checksum byte's own bit 7 is ignored likewise.
// - Cardinal offers the same frame without the tare digits (11 bytes, 12 with the checksum).

#include "scale/FormatReaders.h"
#include "scale/FrameFields.h"

namespace {

constexpr char Cr = '\r';
constexpr qsizetype DigitCount = 6;
constexpr qsizetype WeightAt = 4;
constexpr qsizetype TareAt = WeightAt + DigitCount;

// SWB bits
constexpr uchar NetBit = 0x01;
constexpr uchar NegativeBit = 0x02;
constexpr uchar OutOfRangeBit = 0x04;
constexpr uchar MotionBit = 0x08;
constexpr uchar KilogramBit = 0x10;

// Six digits with the point placed by the SWA code, leading blanks read as zeros; nothing when
// they are no such digits, an empty value when all are blank.
std::optional<QByteArray> PlacedDigits(QByteArrayView digits, int pointCode)
{
    constexpr int WholeCodes = 2;
    const qsizetype decimals = pointCode > WholeCodes ? pointCode - WholeCodes : 0;
    qsizetype blanks = 0;
    while (blanks < digits.size() && digits[blanks] == ' ')
        ++blanks;
    if (blanks == digits.size())
        return QByteArray();
    char text[DigitCount + 1];
    qsizetype length = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const char c = i < blanks ? '0' : digits[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        if (i == digits.size() - decimals)
            text[length++] = '.';
        text[length++] = c;
    }
    return WeightValue(QByteArrayView(text, length));
}

QByteArray Unit(uchar swb, uchar swc)
{
    static const char *const units[] = {nullptr, "g", "t", "oz", nullptr, nullptr, "ton", ""};
    constexpr uchar UnitBits = 0x07;
    const char *unit = units[swc & UnitBits];
    if (!unit)
        unit = swb & KilogramBit ? "kg" : "lb";
    return UnitBytes(unit);
}

} // namespace

char Toledo::Checksum(QByteArrayView bytes)
{
    constexpr uint SevenBits = 0x7F;
    uint sum = 0;
    for (const char c : bytes)
        sum += uchar(c);
    return char((0u - (sum & SevenBits)) & SevenBits);
}

std::optional<TScaleReading> ReadToledo(QByteArrayView frame)
{
    if (frame.isEmpty() || frame[0] != Toledo::Stx)
        return std::nullopt;
    const qsizetype size = frame.size();
    const bool full = size == Toledo::FrameLength || size == Toledo::FrameLength + 1;
    const bool isShort = size == Toledo::ShortFrameLength || size == Toledo::ShortFrameLength + 1;
    if (!full && !isShort)
        return std::nullopt;
    const qsizetype length = full ? Toledo::FrameLength : Toledo::ShortFrameLength;
    if (frame[length - 1] != Cr)
        return std::nullopt;

    const uchar swa = uchar(frame[1]);
    const uchar swb = uchar(frame[2]);
    const uchar swc = uchar(frame[3]);
    constexpr uchar PointBits = 0x07;
    const int pointCode = swa & PointBits;
    std::optional<QByteArray> weight = PlacedDigits(frame.sliced(WeightAt, DigitCount), pointCode);
    if (!weight || weight->isEmpty())
        return std::nullopt;
    std::optional<QByteArray> tare;
    if (full) {
        tare = PlacedDigits(frame.sliced(TareAt, DigitCount), pointCode);
        if (!tare)
            return std::nullopt;
    }

    TScaleReading reading;
    reading.format = TScaleFormat::Toledo;
    const bool negative = swb & NegativeBit;
    reading.value = negative ? '-' + *weight : *weight;
    reading.unit = Unit(swb, swc);
    reading.stable = !(swb & MotionBit);
    reading.kind = swb & NetBit ? TScaleReading::TKind::Net : TScaleReading::TKind::Gross;
    reading.tare = tare.value_or(QByteArray());
    reading.overload = (swb & OutOfRangeBit) && !negative;
    reading.underload = (swb & OutOfRangeBit) && negative;
    if (size > length) {
        constexpr uchar ParityBit = 0x80;
        const char sent = char(uchar(frame[length]) & ~ParityBit);
        reading.checksumFailed = sent != Toledo::Checksum(frame.first(length));
    }
    return reading;
}
