#include "text/EscapeNotation.h"

#include "text/IntegerNotation.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace {

constexpr qsizetype DecimalEscapeLength = 3;
constexpr qsizetype HexEscapeLength = 2;

char LowByte(qint32 value)
{
    return char(quint32(value) & 0xFFu);
}

bool StandsForItself(uchar byte)
{
    return byte >= ' ' && byte <= '~' && byte != '#' && byte != '@';
}

// An escape as it is written whole: its mark, then so many digits of the base.
struct TWholeEscape {
    char mark;
    qsizetype digits;
    int base;
    const char *rule; // as a reason tells it
};
constexpr TWholeEscape WholeEscapes[] = {
    {'#', DecimalEscapeLength, 10, "#013: # and three decimal digits, up to 255"},
    {'@', HexEscapeLength, 16, "@0D: @ and two hexadecimal digits"}};

const TWholeEscape *WholeEscapeOf(char c)
{
    for (const TWholeEscape &escape : WholeEscapes) {
        if (escape.mark == c)
            return &escape;
    }
    return nullptr;
}

// The digit's value in the base; -1 for a character that is none of its digits.
int DigitValue(char c, int base)
{
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    return value < base ? value : -1;
}

// The value of the escape's digits, the first `digits` characters of `text`; -1 when they are
// fewer, are no digits of the base, or give more than a byte.
int WholeEscapeValue(QByteArrayView text, const TWholeEscape &escape)
{
    if (text.size() < escape.digits)
        return -1;
    int value = 0;
    for (qsizetype i = 0; i < escape.digits; ++i) {
        const int digit = DigitValue(text[i], escape.base);
        if (digit < 0)
            return -1;
        value = value * escape.base + digit;
    }
    return value <= 0xFF ? value : -1;
}

// Why the escape at the start of `text` is not whole: cut off by the end of the text (only
// digits follow its mark, too few), or not an escape of this notation.
QByteArray BrokenEscapeReason(QByteArrayView text, const TWholeEscape &escape)
{
    const QByteArrayView rest = text.sliced(1);
    const QByteArray written = text.first(std::min(rest.size(), escape.digits) + 1).toByteArray();
    const bool cutOff = rest.size() < escape.digits &&
                        std::all_of(rest.begin(), rest.end(),
                                    [&](char c) { return DigitValue(c, escape.base) >= 0; });
    if (cutOff)
        return "cut off inside the escape '" + written + "' at the end";
    return "'" + written + "' is not an escape like " + escape.rule;
}

} // namespace

QByteArray DecodeEscapes(const QByteArray &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#') {
            bytes += LowByte(StrToInt(text.mid(i + 1, DecimalEscapeLength)));
            i += DecimalEscapeLength;
        } else if (c == '@') {
            bytes += LowByte(StrToIntBase(text.mid(i + 1, HexEscapeLength), 16));
            i += HexEscapeLength;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

bool DecodeWholeEscapes(QByteArrayView text, QByteArray &bytes, QByteArray &reason)
{
    QByteArray decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const TWholeEscape *escape = WholeEscapeOf(text[i]);
        if (!escape) {
            decoded += text[i];
            continue;
        }
        const int value = WholeEscapeValue(text.sliced(i + 1), *escape);
        if (value < 0) {
            reason = BrokenEscapeReason(text.sliced(i), *escape);
            return false;
        }
        decoded += char(value);
        i += escape->digits;
    }
    bytes = decoded;
    return true;
}

QByteArray EncodeEscapes(const QByteArray &bytes)
{
    QByteArray text;
    text.reserve(bytes.size() * 2);
    AppendEscapes(text, bytes);
    return text;
}

void AppendEscapes(QByteArray &text, const QByteArray &bytes)
{
    static const char digits[] = "0123456789";
    const qsizetype last = bytes.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const uchar byte = uchar(bytes[i]);
        const bool blankAtEnd = byte == ' ' && (i == 0 || i == last);
        if (StandsForItself(byte) && !blankAtEnd) {
            text += char(byte);
            continue;
        }
        text += '#';
        text += digits[byte / 100];
        text += digits[byte / 10 % 10];
        text += digits[byte % 10];
    }
}

QByteArray TEscapeStream::Add(const QByteArray &bytes)
{
    QByteArray text;
    for (const char byte : bytes) {
        if (FBlankHeld)
            text += ' ';
        FBlankHeld = false;
        const bool first = !FStarted;
        FStarted = true;
        if (byte == ' ' && !first) {
            FBlankHeld = true;
            continue;
        }
        AppendEscapes(text, QByteArray(1, byte));
    }
    return text;
}

QByteArray TEscapeStream::End()
{
    const QByteArray text = FBlankHeld ? EncodeEscapes(" ") : QByteArray();
    FStarted = false;
    FBlankHeld = false;
    return text;
}
