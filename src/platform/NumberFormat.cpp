#include "platform/NumberFormat.h"

#include "text/IntegerNotation.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

bool IsNonZeroDigit(char c)
{
    return IsDecimalDigit(c) && c != '0';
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
    qsizetype digits = take(IsDecimalDigit);
    if (pos < trimmed.size() && trimmed[pos] == decimalSeparator) {
        normal += '.';
        ++pos;
        digits += take(IsDecimalDigit);
    }
    if (digits == 0)
        throw EConvertError::InvalidFloat(text);
    if (pos < trimmed.size() && (trimmed[pos] == 'E' || trimmed[pos] == 'e')) {
        normal += 'e';
        ++pos;
        takeSign();
        if (take(IsDecimalDigit) == 0)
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
