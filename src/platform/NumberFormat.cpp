#include "platform/NumberFormat.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNonZeroDigit(char c)
{
    return c >= '1' && c <= '9';
}

// The value of a digit in base 10 or 16, or -1 when it is none.
int DigitValue(char c, quint32 base)
{
    if (IsDigit(c))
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

// The text of a number in exponent form of the general format: "1E20", "2,5E-7".
QByteArray ExponentForm(double value, int significant, char decimalSeparator)
{
    QByteArray text = QByteArray::number(value, 'e', significant - 1);
    const qsizetype e = text.indexOf('e');
    QByteArray mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    if (mantissa.contains('.')) {
        while (mantissa.endsWith('0'))
            mantissa.chop(1);
        if (mantissa.endsWith('.'))
            mantissa.chop(1);
    }
    mantissa.replace('.', decimalSeparator);
    return mantissa + 'E' + QByteArray::number(exponent);
}

QByteArray NonFinite(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

constexpr int MaxSignificant = 17;
constexpr int MaxDecimals = 18;

} // namespace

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

double StrToFloat(const QByteArray &text, char decimalSeparator)
{
    // Blanks around the number are allowed; inside it only: sign, digits, one separator,
    // then an optional exponent with sign and at least one digit.
    const QByteArray trimmed = text.trimmed();
    QByteArray normal;
    qsizetype pos = 0;
    auto take = [&](auto accept) {
        qsizetype count = 0;
        while (pos < trimmed.size() && accept(trimmed[pos])) {
            normal += trimmed[pos++];
            ++count;
        }
        return count;
    };
    auto takeSign = [&]() {
        if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-'))
            normal += trimmed[pos++];
    };
    takeSign();
    qsizetype digits = take(IsDigit);
    if (pos < trimmed.size() && trimmed[pos] == decimalSeparator) {
        normal += '.';
        ++pos;
        digits += take(IsDigit);
    }
    if (digits == 0)
        throw EConvertError::InvalidFloat(text);
    if (pos < trimmed.size() && (trimmed[pos] == 'E' || trimmed[pos] == 'e')) {
        normal += 'e';
        ++pos;
        takeSign();
        if (take(IsDigit) == 0)
            throw EConvertError::InvalidFloat(text);
    }
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (pos != trimmed.size() || !ok || !std::isfinite(value))
        throw EConvertError::InvalidFloat(text);
    return value;
}

QByteArray FormatFloatFixed(double value, int precision, int decimals, char decimalSeparator)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    precision = qBound(1, precision, MaxSignificant);
    decimals = qBound(0, decimals, MaxDecimals);
    // Round to the significant digits first; the digits before the separator decide the form.
    const QByteArray significant = QByteArray::number(value, 'e', precision - 1);
    const int exponent = significant.mid(significant.indexOf('e') + 1).toInt();
    if (exponent + 1 > precision)
        return ExponentForm(value, precision, decimalSeparator);
    QByteArray text = QByteArray::number(significant.toDouble(), 'f', decimals);
    // A value that rounds to zero is written without a sign.
    if (text.startsWith('-') && !std::any_of(text.begin(), text.end(), IsNonZeroDigit))
        text.remove(0, 1);
    return text.replace('.', decimalSeparator);
}

QByteArray FormatFloatGeneral(double value, char decimalSeparator)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    constexpr int Significant = 15;
    QByteArray text = QByteArray::number(value, 'g', Significant);
    if (text.contains('e'))
        return ExponentForm(value, Significant, decimalSeparator);
    if (text == "-0")
        text = "0";
    return text.replace('.', decimalSeparator);
}

char LocaleDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 0x80)
        return char(point[0].unicode());
    return '.';
}
