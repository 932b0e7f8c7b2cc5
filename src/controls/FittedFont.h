#pragma once
// A font narrowed just enough for a short text to fit its room, so that no digit is ever cut:
// a settings button's caption, a status panel's number.

#include <QFont>
#include <QString>

// The font itself when the text fits `room` pixels; else the font stretched narrower in steps
// of 5 % until it fits, but no narrower than 60 %, which is still read at a glance.
QFont FittedFont(QFont font, const QString &text, int room);
