#include "text/IntegerNotation.h"

namespace {

// The value of a digit in base 10 or 16, or -1 when it is none.
int DigitValue(char c, quint32 base)
{
    if (IsDecimalDigit(c))
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix at `pos`, or 0 when the number is decimal.
qsizetype HexPrefixLength(const QByteArray &text, qsizetype pos)
{
    const QByteArrayView rest = QByteArrayView(text).sliced(pos);
    if (rest.startsWith("0x") || rest.startsWith("0X"))
        return 2;
    if (rest.startsWith('$') || rest.startsWith('x') || rest.startsWith('X'))
        return 1;
    return 0;
}

// Reads digits from `pos` to the end; false when there is none, another character, or a
// value past `limit`.
bool ReadDigits(const QByteArray &text, qsizetype pos, quint32 base, quint64 limit, quint64 &value)
{
    if (pos >= text.size())
        return false;
    value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
            return false;
        value = value * base + quint64(digit);
        if (value > limit)
            return false;
    }
    return true;
}

} // namespace

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

qint32 StrToInt(const QByteArray &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const qsizetype prefix = HexPrefixLength(text, pos);
    quint64 value = 0;
    if (prefix > 0) {
        // Up to 32 bits of hexadecimal, read as two's complement: "$FFFFFFFF" is -1.
        if (!ReadDigits(text, pos + prefix, 16, 0xFFFFFFFFu, value))
            throw EConvertError::InvalidInteger(text);
        const quint32 bits = negative ? 0u - quint32(value) : quint32(value);
        return qint32(bits);
    }
    const quint64 limit = negative ? 2147483648u : 2147483647u;
    if (!ReadDigits(text, pos, 10, limit, value))
        throw EConvertError::InvalidInteger(text);
    return negative ? qint32(-qint64(value)) : qint32(value);
}
