#pragma once
// The toolkit's integer notation, the one reading of whole numbers typed by the technician
// (escape notation, edit fields, value-entry box).

#include "text/ConvertError.h"

#include <QByteArray>
#include <QtGlobal>

// "0" to "9".
bool IsDecimalDigit(char c);

// Leading blanks, optional sign, decimal digits or hex digits after "$", "x", "X", "0x",
// "0X"; nothing may follow; empty is no number. Decimal values outside the signed 32-bit
// range fail; hexadecimal values of up to 32 bits are read as two's complement ("$FFFFFFFF"
// is -1), leading zeros allowed. Only the blank counts as a leading blank.
// Throws EConvertError::InvalidInteger(text).
qint32 StrToInt(const QByteArray &text);
