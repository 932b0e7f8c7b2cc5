#include "text/TextUtils.h"

#include <QList>
#include <algorithm>
#include <array>

namespace {

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

TCharSet CharSetOf(std::initializer_list<char> chars)
{
    TCharSet set;
    for (char c : chars)
        set.set(uchar(c));
    return set;
}

// Cuts the text into items. Cutting stops once `limit` items are closed (0: no limit), so
// a lookup from the start does not pay for the rest of a long text.
QList<QByteArray> CutItems(const QByteArray &text, const TCharSet &separators,
                           const TCharSet &quotes, bool merge, qsizetype limit)
{
    QList<QByteArray> items;
    QByteArray current;
    bool inside = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (quotes[uchar(c)]) {
            if (inside && i + 1 < size && text[i + 1] == c) {
                current += c;
                ++i;
            } else {
                inside = !inside;
            }
        } else if (!inside && separators[uchar(c)]) {
            if (merge && current.isEmpty())
                continue;
            items.append(current);
            current.clear();
            if (limit > 0 && items.size() >= limit)
                return items;
        } else {
            current += c;
        }
    }
    items.append(current);
    return items;
}

QByteArray StripLeft(char c, const QByteArray &text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == c)
        ++start;
    return text.mid(start);
}

QByteArray StripRight(char c, const QByteArray &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == c)
        --end;
    return text.left(end);
}

} // namespace

QByteArray ExtractItem(qint8 item, const QByteArray &text, const TCharSet &separators,
                       const TCharSet &quotes, bool merge)
{
    // -128 has no positive counterpart among the item numbers: it finds nothing.
    if (item == 0 || item == -128)
        return QByteArray();
    const qsizetype limit = item > 0 ? item : 0;
    const QList<QByteArray> items = CutItems(text, separators, quotes, merge, limit);
    const qsizetype count = items.size();
    if (item > 0)
        return item <= count ? items[item - 1] : QByteArray();
    const qsizetype fromEnd = -qsizetype(item);
    return fromEnd <= count ? items[count - fromEnd] : QByteArray();
}

QByteArray WordAt(qint8 item, const QByteArray &text)
{
    static const TCharSet blanks = CharSetOf({' ', '\t'});
    return ExtractItem(item, text, blanks, TCharSet(), true);
}

QByteArray FieldAt(qint8 item, char separator, const QByteArray &text)
{
    static const TCharSet quoteMarks = CharSetOf({'"'});
    return ExtractItem(item, text, CharSetOf({separator}), quoteMarks, false);
}

QByteArray CopyRange(const QByteArray &text, int first, int last)
{
    // 64-bit arithmetic: first and last may be any int without overflowing the count.
    const qint64 count = qint64(last) - qint64(first) + 1;
    const qint64 start = std::max<qint64>(first, 1);
    if (count <= 0 || start > text.size())
        return QByteArray();
    return text.mid(start - 1, std::min<qint64>(count, text.size() - start + 1));
}

QByteArray StripChar(char mode, char c, const QByteArray &text)
{
    switch (UpperAscii(mode)) {
    case 'A': {
        QByteArray result = text;
        return result.replace(QByteArray(1, c), QByteArray());
    }
    case 'B':
        return StripRight(c, StripLeft(c, text));
    case 'L':
        return StripLeft(c, text);
    case 'R':
        return StripRight(c, text);
    default:
        return text;
    }
}

qint32 StrToIntBase(const QByteArray &text, quint8 base)
{
    // Unsigned arithmetic gives the 32-bit wrap-around without overflow.
    quint32 accumulator = 0;
    for (char c : text) {
        const int code = uchar(UpperAscii(c));
        const int digit = code < 'A' ? code - '0' : code - 'A' + 10;
        accumulator = accumulator * base + quint32(digit);
    }
    return qint32(accumulator);
}

QByteArray TranslateChars(const QByteArray &source, const QByteArray &replacement,
                          const QByteArray &text)
{
    // For each byte value: the replacement byte, or -1 where it stays as it is.
    std::array<int, 256> translation;
    translation.fill(-1);
    for (qsizetype i = source.size() - 1; i >= 0; --i) {
        if (i < replacement.size())
            translation[uchar(source[i])] = uchar(replacement[i]);
        else
            translation[uchar(source[i])] = -1;
    }
    QByteArray result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int replaced = translation[uchar(text[i])];
        if (replaced >= 0)
            result[i] = char(replaced);
    }
    return result;
}

int WordCount(const QByteArray &text)
{
    // Merged cutting gives no empty item but possibly the last one; a text without a word
    // still counts 1.
    static const TCharSet blanks = CharSetOf({' ', '\t'});
    const QList<QByteArray> items = CutItems(text, blanks, TCharSet(), true, 0);
    const auto words = std::count_if(items.begin(), items.end(),
                                     [](const QByteArray &word) { return !word.isEmpty(); });
    return std::max<int>(int(words), 1);
}
