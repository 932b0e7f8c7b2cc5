#include "shell/TerminalText.h"

#include "platform/CodePage1250.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <langinfo.h>

namespace {

constexpr QStringConverter::Flags Flags = QStringConverter::Flag::Stateless;

// The names the C library gives plain ASCII: a locale that says nothing of the terminal.
bool PlainAscii(const QByteArray &charset)
{
    const QByteArray name = charset.toUpper();
    return name.isEmpty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

// The text's characters one by one, a surrogate pair as one.
QStringList Characters(const QString &text)
{
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        characters << text.mid(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
    }
    return characters;
}

} // namespace

TTerminalText::TTerminalText(const QByteArray &charset)
{
    const bool known = !PlainAscii(charset) && QStringDecoder(charset.constData()).isValid() &&
                       QStringEncoder(charset.constData()).isValid();
    FCharset = known ? charset : QByteArray("UTF-8");
}

TTerminalText TTerminalText::OfLocale()
{
    return TTerminalText(QByteArray(::nl_langinfo(CODESET)));
}

std::optional<QString> TTerminalText::Read(const QByteArray &bytes) const
{
    QStringDecoder decoder(FCharset.constData(), Flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
}

QByteArray TTerminalText::Write(const QString &text) const
{
    QStringEncoder encoder(FCharset.constData(), Flags);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;
    // one character at a time, so that only those the set has not become "?"
    QByteArray written;
    for (const QString &character : Characters(text)) {
        QStringEncoder each(FCharset.constData(), Flags);
        const QByteArray encoded = each.encode(character);
        written += each.hasError() ? QByteArray("?") : encoded;
    }
    return written;
}

std::optional<QByteArray> CodePageBytes(const QString &text, QString &unmappable)
{
    const QByteArray bytes = ToCp1250(text);
    const QString back = FromCp1250(bytes);
    if (back == text)
        return bytes;
    for (const QString &character : Characters(text)) {
        if (FromCp1250(ToCp1250(character)) != character) {
            unmappable = character;
            break;
        }
    }
    return std::nullopt;
}
