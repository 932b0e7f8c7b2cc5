#pragma once
// The pieces of a frame that several formats share: the line of a text frame, blanks, fields,
// numbers and units. Views into the frame: nothing is copied until a reading is made.

#include "scale/ScaleReading.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The text of a frame that ends in CR LF or in a lone CR, without that end; nothing when the
// frame ends otherwise or holds another CR or LF.
std::optional<QByteArrayView> LineText(QByteArrayView frame);

// The text without blanks (spaces) at either end.
QByteArrayView TrimBlanks(QByteArrayView text);

// The parts of `text` between the `separator`s, at most `maxParts` of them into `parts`;
// returns how many there are, or maxParts + 1 when there are more.
qsizetype SplitAt(QByteArrayView text, char separator, QByteArrayView *parts, qsizetype maxParts);
// The same with runs of blanks as the separator, blanks at either end ignored.
qsizetype SplitAtBlanks(QByteArrayView text, QByteArrayView *parts, qsizetype maxParts);

// A weight field as the value of a reading: blanks around it, an optional sign (blanks may
// follow it), then digits with at most one decimal point. The "+" is dropped, leading zeros
// go but the one before the point. Nothing when the field is no such number.
std::optional<QByteArray> WeightValue(QByteArrayView field);

// A weight field whose digits are blank, as indicators send it out of range: blanks around an
// optional sign and at most one point ("+    .  ", "-       ").
bool IsBlankWeight(QByteArrayView field);

// A field that holds a weight and then its unit ("+00123.45  g", "-0002.50kg"): the weight
// part runs from the start through the sign, blanks, digits and points; the rest is the unit.
struct TWeightAndUnit {
    QByteArrayView weight;
    QByteArrayView unit;
};
TWeightAndUnit SplitWeightAndUnit(QByteArrayView field);

// Unit text as the makers write it: one to five letters, "%", ":" or "/" ("g", "kg", "PC",
// "ozt", "lb:oz").
bool IsUnitText(QByteArrayView unit);
// The unit as a reading keeps it: the common units without an allocation of their own.
QByteArray UnitBytes(QByteArrayView unit);
// One of the units the loosest format may name (any case): its frame has no fixed columns
// that would tell a unit from any word.
bool IsKnownUnit(QByteArrayView unit);

// The two-letter state that the comma-separated formats (A&D, CAS, Dini Argeo) put first: ST
// stable, QT stable count, WT stable weight (A&D's option in place of ST), US not stable, OL
// and LO out of range (an underload when `negative`), UL underload; the out-of-range states say
// nothing of motion. Sets the reading's state and returns true when `header` is one of
// `accepted`, a list of two-letter states separated by blanks ("ST US OL").
bool ReadStateHeader(QByteArrayView header, QByteArrayView accepted, bool negative,
                     TScaleReading &reading);
// "GS" gross, "NT" net; nothing for anything else.
std::optional<TScaleReading::TKind> GrossOrNet(QByteArrayView field);

// The frames of the "ST,GS,<weight>,<unit>" family: a state header of `accepted`, GS or NT,
// the weight and the unit; nothing when a field does not read.
struct THeaderedFields {
    QByteArrayView header;
    QByteArrayView grossOrNet;
    QByteArrayView weight;
    QByteArrayView unit;
};
std::optional<TScaleReading> ReadHeaderedFields(TScaleFormat format, const THeaderedFields &fields,
                                                QByteArrayView accepted);
