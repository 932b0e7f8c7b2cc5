#pragma once
// Floating-point conversion and formatting in the toolkit's notation (whole numbers are
// read by text/IntegerNotation). Failures throw EConvertError with the conversion message.

#include "text/ConvertError.h"

#include <QByteArray>
#include <QtGlobal>

// Floating-point text with the given decimal separator and an optional exponent after E
// or e; white space around the number is allowed, thousands separators are not.
// Throws EConvertError::InvalidFloat(text).
double StrToFloat(const QByteArray &text, char decimalSeparator);

// Fixed-point: optional minus, at least one digit before the separator, exactly `decimals`
// after it; scientific notation ("1,2346E5") when more than `precision` digits precede the
// separator. A value that rounds to zero has no minus sign; infinities and NaN give "INF",
// "-INF" and "NAN".
QByteArray FormatFloatFixed(double value, int precision, int decimals, char decimalSeparator);

// General format: up to 15 significant digits, no trailing zeros.
QByteArray FormatFloatGeneral(double value, char decimalSeparator);

// The decimal separator of the user's locale (QLocale's default locale).
char LocaleDecimalSeparator();
