#include "platform/VersionBlock.h"

#include "platform/CodePage1250.h"

#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype HeaderSize = 6; // length, value length, type
constexpr quint16 TextType = 1;

qsizetype Aligned(qsizetype offset)
{
    return (offset + 3) & ~qsizetype(3);
}

// The caller has made sure that both bytes lie inside the block.
quint16 U16At(const QByteArray &block, qsizetype offset)
{
    return qFromLittleEndian<quint16>(block.constData() + offset);
}

struct TUtf16Text {
    QString Text;
    qsizetype Next = 0;      // just past the 0 character
    bool Terminated = false; // a 0 character came before the end
};

TUtf16Text Utf16At(const QByteArray &block, qsizetype from, qsizetype end)
{
    TUtf16Text result;
    for (qsizetype at = from; at + 2 <= end; at += 2) {
        const quint16 c = U16At(block, at);
        if (c == 0) {
            result.Next = at + 2;
            result.Terminated = true;
            return result;
        }
        result.Text.append(QChar(c));
    }
    return result;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Up to four hexadecimal digits as a number; anything else, the empty text included, is 0.
quint16 HexNumber(const QByteArray &digits)
{
    if (!std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return 0;
    return digits.toUShort(nullptr, 16);
}

QByteArray Hex4(quint16 number)
{
    return QByteArray::number(number, 16).toUpper().rightJustified(4, '0');
}

// The cursor of the translation walk. A header of length 0 is skipped without moving,
// and the header keeps what it held; a read that would leave the block fails.
class TTranslationWalk {
public:
    explicit TTranslationWalk(const QByteArray &block) : FBlock(block) {}

    bool ReadHeader();
    void Skip(qsizetype bytes) { FCursor += bytes; }
    void Align() { FCursor = Aligned(FCursor); }
    const TVerInfoHeader &Header() const { return FHeader; }

private:
    const QByteArray &FBlock;
    qsizetype FCursor = 0;
    TVerInfoHeader FHeader;
};

bool TTranslationWalk::ReadHeader()
{
    if (FCursor + 2 > FBlock.size())
        return false;
    const quint16 length = U16At(FBlock, FCursor);
    if (length == 0)
        return true;
    if (FCursor + HeaderSize > FBlock.size())
        return false;
    const TUtf16Text key = Utf16At(FBlock, FCursor + HeaderSize, FBlock.size());
    if (!key.Terminated)
        return false;
    FHeader = {length, U16At(FBlock, FCursor + 2), U16At(FBlock, FCursor + 4), ToCp1250(key.Text)};
    FCursor = key.Next;
    Align();
    return true;
}

// One node that lies wholly inside its parent. Its key stays in UTF-16: the names asked
// for are converted once, rather than every key met on the way.
struct TVerNode {
    QString Key;
    quint16 ValueLength = 0;
    qsizetype End = 0;
    qsizetype ValueStart = 0;
    qsizetype ChildrenStart = 0;
};

std::optional<TVerNode> NodeAt(const QByteArray &block, qsizetype start, qsizetype limit)
{
    if (start + HeaderSize > limit)
        return std::nullopt;
    const quint16 length = U16At(block, start);
    if (length < HeaderSize || start + length > limit)
        return std::nullopt;
    TVerNode node;
    node.End = start + length;
    node.ValueLength = U16At(block, start + 2);
    const TUtf16Text key = Utf16At(block, start + HeaderSize, node.End);
    if (!key.Terminated)
        return std::nullopt;
    node.Key = key.Text;
    node.ValueStart = Aligned(key.Next);
    const bool text = U16At(block, start + 4) == TextType;
    const qsizetype valueBytes = text ? 2 * qsizetype(node.ValueLength) : node.ValueLength;
    node.ChildrenStart = Aligned(node.ValueStart + valueBytes);
    return node;
}

std::optional<TVerNode> ChildNamed(const QByteArray &block, const TVerNode &parent,
                                   const QString &key)
{
    // Every node is at least a header long, so the walk always moves forward.
    for (auto child = NodeAt(block, parent.ChildrenStart, parent.End); child;
         child = NodeAt(block, Aligned(child->End), parent.End)) {
        if (child->Key == key)
            return child;
    }
    return std::nullopt;
}

// A text value runs to its 0 character, and never past its node.
QByteArray TextValue(const QByteArray &block, const TVerNode &node)
{
    if (node.ValueLength == 0)
        return {};
    return ToCp1250(Utf16At(block, node.ValueStart, node.End).Text);
}

} // namespace

TVerTranslation ReadTranslation(const QByteArray &block)
{
    TVerTranslation translation;
    TTranslationWalk walk(block);
    if (!walk.ReadHeader() || walk.Header().Key != "VS_VERSION_INFO")
        return translation;
    walk.Skip(walk.Header().ValueLength); // the fixed file information
    walk.Align();
    if (!walk.ReadHeader())
        return translation;
    walk.Skip(walk.Header().ValueLength);
    if (walk.Header().Key != "StringFileInfo")
        return translation;
    if (!walk.ReadHeader())
        return translation;
    const QByteArray &tableKey = walk.Header().Key;
    translation.Language = HexNumber(tableKey.left(4));
    translation.CodePage = HexNumber(tableKey.mid(4, 4));
    return translation;
}

std::optional<QByteArray> QueryVerValue(const QByteArray &block, const QByteArray &subBlock)
{
    auto node = NodeAt(block, 0, block.size());
    for (const QString &key : FromCp1250(subBlock).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (!node)
            return std::nullopt;
        node = ChildNamed(block, *node, key);
    }
    if (!node)
        return std::nullopt;
    return TextValue(block, *node);
}

QByteArray VersionEntry(const QByteArray &block, const QByteArray &name)
{
    const TVerTranslation translation = ReadTranslation(block);
    const QByteArray subBlock = "\\StringFileInfo\\" + Hex4(translation.Language) +
                                Hex4(translation.CodePage) + "\\" + name;
    return QueryVerValue(block, subBlock).value_or(QByteArray());
}
