#pragma once
// A scale's reading as ks --weigh prints it: a line of blank-separated fields for a person and
// for awk, or a CSV record for a spreadsheet. The fields, in both:
//   the local date and time with milliseconds   2024-05-06 14:03:12.345
//   the value as the scale sent it              -12.50 ("-" when the frame has none, as
//                                               out of range)
//   the unit                                    kg ("-" when none)
//   stable or moving ("-" when the frame does not say: out of range, or its checksum failed)
//   gross, net or tare ("-" when the frame does not say)
//   flags: overload, underload, checksum-failed, tare=VALUE ("-" when none)
//   the format                                  toledo

#include "scale/ScaleReading.h"

#include <QByteArray>

QByteArray ReadingLine(qint64 localMsecs, const TScaleReading &reading);

// CSV as spreadsheets read it: commas between the fields, or, for a spreadsheet in a locale
// whose decimal sign is a comma (Hungarian, German), semicolons between them and a decimal
// comma in the weights.
enum class TCsvDialect { Comma, Semicolon };

QByteArray ReadingCsvHeader(TCsvDialect dialect = TCsvDialect::Comma);
QByteArray ReadingCsvLine(qint64 localMsecs, const TScaleReading &reading,
                          TCsvDialect dialect = TCsvDialect::Comma);
