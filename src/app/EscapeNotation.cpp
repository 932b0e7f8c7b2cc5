#include "app/EscapeNotation.h"

#include "platform/NumberFormat.h"
#include "text/TextUtils.h"

namespace {

constexpr qsizetype DecimalEscapeLength = 3;
constexpr qsizetype HexEscapeLength = 2;

char LowByte(qint32 value)
{
    return char(quint32(value) & 0xFFu);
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
