#pragma once
// A scale profile: the value of an entry of the profile section, holding query, reply,
// expected fragment and line settings separated by "|" (a field may enclose "|" in double
// quotes).

#include "platform/LineSettings.h"

#include <QByteArray>

struct TProfile {
    QByteArray Query;    // escape notation
    QByteArray Reply;    // escape notation
    QByteArray Fragment; // taken as written
    QByteArray Settings; // "4800,E,8,1"; empty leaves the port's settings as they are
};

// The four fields, each stripped of blanks (not tabs) at both ends; a missing field is
// empty.
TProfile ParseProfile(const QByteArray &value);

// The line settings of a non-empty settings field. Its ","-separated sub-fields are taken
// as written: parity "E" is even, "N" none, anything else odd (letter case counts); a rate,
// data-bits or stop-bits sub-field that names no value gives 9600, 8 or 1.
TLineSettings ProfileLineSettings(const QByteArray &settingsField);
