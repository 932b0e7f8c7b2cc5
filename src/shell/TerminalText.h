#pragma once
// The terminal's character set: what the technician types on the command line and reads of
// the shell's commands. The locale names it (LC_CTYPE); the C and POSIX locales name plain
// ASCII, and their terminals are taken as UTF-8, as today's systems send and show.

#include <QByteArray>
#include <QString>
#include <optional>

class TTerminalText {
public:
    // A character set by its name ("UTF-8", "ISO-8859-2"); one that the toolkit does not know
    // is taken as UTF-8.
    explicit TTerminalText(const QByteArray &charset);
    // The set of the locale in force: the program must have set it from the environment
    // (setlocale) first.
    static TTerminalText OfLocale();

    QByteArray Charset() const { return FCharset; }
    // The text of typed bytes; nothing when they are no text in this set.
    std::optional<QString> Read(const QByteArray &bytes) const;
    // A character that the set has not becomes "?".
    QByteArray Write(const QString &text) const;

private:
    QByteArray FCharset;
};

// The bytes of code page 1250, the console's own, for a text; nothing when a character of it
// has no byte there. `unmappable` then names the first such character.
std::optional<QByteArray> CodePageBytes(const QString &text, QString &unmappable);
