#pragma once
// One reader per format. Each takes the bytes of exactly one frame with its terminator (and
// Toledo's optional checksum byte) and gives its reading, or nothing when the bytes are no
// frame of that format. Each rejects on its first bytes or its length before anything else.

#include "scale/ScaleReading.h"

#include <QByteArrayView>

#include <optional>

using TFrameReader = std::optional<TScaleReading> (*)(QByteArrayView frame);

std::optional<TScaleReading> ReadToledo(QByteArrayView frame);
std::optional<TScaleReading> ReadMtSics(QByteArrayView frame);
std::optional<TScaleReading> ReadSma(QByteArrayView frame);
std::optional<TScaleReading> ReadAnD(QByteArrayView frame);
std::optional<TScaleReading> ReadSartorius(QByteArrayView frame);
std::optional<TScaleReading> ReadOhaus(QByteArrayView frame);
std::optional<TScaleReading> ReadCas(QByteArrayView frame);
std::optional<TScaleReading> ReadDiniArgeo(QByteArrayView frame);

// Toledo's frame layout, which the search for frames in a stream needs too.
namespace Toledo {
constexpr char Stx = 0x02;
// STX, three status bytes, six weight digits, six tare digits, CR; a checksum byte may follow
constexpr qsizetype FrameLength = 17;
// the same without the tare digits, which some indicators offer
constexpr qsizetype ShortFrameLength = 11;
// Two's complement of the 7-bit sum of the bytes, in 7 bits.
char Checksum(QByteArrayView bytes);
} // namespace Toledo
