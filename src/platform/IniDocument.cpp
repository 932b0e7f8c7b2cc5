/*
 * Parses ini text into a hash of sections and answers lookups by section and entry name. Text is
 * cut into lines, and one pass over them fills a section kept aside, which enters the hash when
 * the next header or the end of input comes. Loading and lookups fold names through the same
 * function, so both must keep using it for a stored name to be found.
 */
#include "platform/IniDocument.h"

#include <optional>

namespace {

bool IsBlankOrControl(char c)
{
    // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 letters at
    // either end would be stripped as blanks.
    return uchar(c) <= uchar(' ');
}

QByteArray Stripped(const QByteArray &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlankOrControl(text[start]))
        ++start;
    while (end > start && IsBlankOrControl(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The key under which a name is found: a-z taken as A-Z, nothing else changed.
QByteArray NameKey(QByteArray name)
{
    for (char &c : name) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return name;
}

QList<QByteArray> SplitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one line end: "a\r\nb" gives "a" and "b", with no empty line between.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

void TIniDocument::LoadText(const QByteArray &text)
{
    LoadLines(SplitLines(text));
}

void TIniDocument::LoadLines(const QList<QByteArray> &lines)
{
    FSections.clear();
    // The section being read is kept aside and stored when it ends, so that a later section
    // of the same name replaces it whole.
    std::optional<QByteArray> key;
    TSection section;
    auto storeSection = [&]() {
        if (key)
            FSections.insert(*key, std::move(section));
        // A moved-from section has no promised content, so the next one starts from a fresh value.
        section = TSection();
    };
    for (const QByteArray &rawLine : lines) {
        const QByteArray line = Stripped(rawLine);
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.size() >= 2 && line.startsWith('[') && line.endsWith(']')) {
            storeSection();
            key = NameKey(Stripped(line.mid(1, line.size() - 2)));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!key || equals < 0)
            continue;
        const QByteArray name = Stripped(line.left(equals));
        // The size before the appends is this entry's index. After "a=1" and "A=2", key "A" holds
        // 1, so a lookup gives "2".
        section.LastByKey.insert(NameKey(name), section.Names.size());
        section.Names.append(name);
        section.Values.append(Stripped(line.mid(equals + 1)));
    }
    // No header follows the last section, so it is stored here.
    storeSection();
}

bool TIniDocument::HasSection(const QByteArray &section) const
{
    return FSections.contains(NameKey(section));
}

QList<QByteArray> TIniDocument::EntryNames(const QByteArray &section) const
{
    const auto found = FSections.constFind(NameKey(section));
    return found == FSections.constEnd() ? QList<QByteArray>() : found->Names;
}

QByteArray TIniDocument::Value(const QByteArray &section, const QByteArray &name) const
{
    const auto found = FSections.constFind(NameKey(section));
    if (found == FSections.constEnd())
        return QByteArray();
    const qsizetype index = found->LastByKey.value(NameKey(name), -1);
    return index < 0 ? QByteArray() : found->Values[index];
}
