#include "platform/CodePage1250.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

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

// Every byte of the code page is one UTF-16 unit. Opening a converter costs more than
// decoding a received chunk, so the 256 units are taken from it once.
struct TDecodeTable {
    std::array<QChar, 256> units;

    TDecodeTable()
    {
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        QStringDecoder decoder(CodePageName, Flags);
        const QString decoded = decoder.decode(all);
        for (int b = 0; b < 256; ++b)
            units[b] = b < decoded.size() ? decoded.at(b) : QChar(QChar::ReplacementCharacter);
    }
};

// Each byte's capital, where its letter has one in the code page.
struct TUpperTable {
    std::array<char, 256> bytes;

    TUpperTable()
    {
        for (int b = 0; b < 256; ++b) {
            bytes[b] = char(b);
            const QString letter = FromCp1250(QByteArray(1, char(b)));
            const QString capital = letter.toUpper();
            const QByteArray encoded = ToCp1250(capital);
            if (capital != letter && encoded.size() == 1 && FromCp1250(encoded) == capital)
                bytes[b] = encoded[0];
        }
    }
};

} // namespace

QString FromCp1250(const QByteArray &bytes)
{
    static const TDecodeTable table;
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = table.units[quint8(byte)];
    return text;
}

QByteArray ToCp1250(const QString &text)
{
    QStringEncoder encoder(CodePageName, Flags);
    const QByteArray bytes = encoder.encode(text);
    return encoder.hasError() ? EncodeEachCodePoint(text) : bytes;
}

QByteArray UpperCp1250(const QByteArray &text)
{
    static const TUpperTable table;
    QByteArray upper(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        upper[i] = table.bytes[quint8(text[i])];
    return upper;
}

QByteArray Cp1250(const char *utf8)
{
    return ToCp1250(QString::fromUtf8(utf8));
}
