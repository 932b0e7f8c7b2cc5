#include "text/EscapeNotation.h"

#include "text/IntegerNotation.h"
#include "text/TextUtils.h"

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
