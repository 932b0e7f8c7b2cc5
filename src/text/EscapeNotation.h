#pragma once
// The text form of queries, replies and recorded bytes: "#" and the next three characters
// spell a whole number in the integer notation of StrToInt, "@" and the next two a base-16
// value read by StrToIntBase; either gives one byte, the low 8 bits of the number. Every
// other character stands for its own byte. There is no way to quote "#" or "@" other than
// "#035" and "@40".

#include <QByteArray>

// The bytes the text stands for. All or nothing: a "#" whose characters are no number
// throws EConvertError::InvalidInteger with exactly the characters taken (fewer than three,
// or none, at the end of the text).
QByteArray DecodeEscapes(const QByteArray &text);

// The bytes of a text that a program wrote in this notation (the session record), read as
// strictly as EncodeEscapes writes: every "#" with three decimal digits up to 255, every "@"
// with two hexadecimal digits. False, with the reason, for any other escape; above all for one
// cut off, which DecodeEscapes would take as a shorter number and so as another byte.
bool DecodeWholeEscapes(QByteArrayView text, QByteArray &bytes, QByteArray &reason);

// A text that DecodeEscapes reads back as exactly these bytes: printable ASCII stands for
// itself, every other byte and "#" and "@" are written "#ddd". A blank at either end is
// written "#032" too, so that readers which trim fields (the profile file) keep it.
QByteArray EncodeEscapes(const QByteArray &bytes);
// The same, appended to `text`.
void AppendEscapes(QByteArray &text, const QByteArray &bytes);

// EncodeEscapes of bytes that come in pieces (a packet as its chunks arrive), so that each
// piece's text can be shown at once: the texts of all pieces and of the end, joined, are
// EncodeEscapes of all the bytes. A blank at the end of a piece is held back until the next
// byte or the end tells whether it ends the bytes.
class TEscapeStream {
public:
    QByteArray Add(const QByteArray &bytes);
    // The text held back; the next Add begins new bytes.
    QByteArray End();

private:
    bool FStarted = false;
    bool FBlankHeld = false;
};
