// The escape notation (both directions, and the record's strict reading) and the number
// notations on arbitrary text.
#include "FuzzSupport.h"
#include "platform/NumberFormat.h"
#include "text/ConvertError.h"
#include "text/EscapeNotation.h"
#include "text/IntegerNotation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = FuzzBytes(data, size);
    // Any bytes, written in the notation, read back as themselves.
    Check(DecodeEscapes(EncodeEscapes(text)) == text);
    // The record's strict reading takes what is written, and where it takes a text it reads
    // the bytes that the lenient reading does.
    QByteArray whole;
    QByteArray reason;
    Check(DecodeWholeEscapes(EncodeEscapes(text), whole, reason) && whole == text);
    if (DecodeWholeEscapes(text, whole, reason))
        Check(DecodeEscapes(text) == whole);
    else
        Check(!reason.isEmpty());
    try {
        const QByteArray bytes = DecodeEscapes(text);
        Check(bytes.size() <= text.size());
        if (!text.contains('#') && !text.contains('@'))
            Check(bytes == text);
    } catch (const EConvertError &error) {
        Check(text.contains('#'));
        // what() is a C string: a NUL among the characters taken cuts the message short.
        const QByteArray message(error.what());
        Check(message.startsWith('\''));
        if (!text.contains('\0'))
            Check(message.endsWith("' is not a valid integer value"));
    }
    try {
        const qint32 value = StrToInt(text);
        // A number that reads back from its own decimal text.
        Check(StrToInt(QByteArray::number(value)) == value);
    } catch (const EConvertError &) {
    }
    try {
        StrToFloat(text, ',');
    } catch (const EConvertError &) {
    }
    return 0;
}
