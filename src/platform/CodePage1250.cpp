#include "platform/CodePage1250.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr const char *CodePageName = "windows-1250";
// What a character without a byte in the code page becomes.
constexpr char Unmappable = '?';
// Stateless: a high surrogate at the end of a text is an error, not held for the next call.
constexpr QStringConverter::Flags Flags = QStringConverter::Flag::Stateless;

// ICU substitutes its own control byte for a character it cannot map; redo such a text one
// code point at a time so that only the unmappable ones become the question mark.
QByteArray EncodeEachCodePoint(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            length = 2;
        QStringEncoder encoder(CodePageName, Flags);
        const QByteArray encoded = encoder.encode(QStringView(text).mid(i, length));
        bytes += encoder.hasError() ? QByteArray(1, Unmappable) : encoded;
        i += length - 1;
    }
    return bytes;
}

} // namespace

QString FromCp1250(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePageName, Flags);
    return decoder.decode(bytes);
}

QByteArray ToCp1250(const QString &text)
{
    QStringEncoder encoder(CodePageName, Flags);
    const QByteArray bytes = encoder.encode(text);
    return encoder.hasError() ? EncodeEachCodePoint(text) : bytes;
}

QByteArray Cp1250(const char *utf8)
{
    return ToCp1250(QString::fromUtf8(utf8));
}
