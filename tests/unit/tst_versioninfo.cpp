/*
 * Checks how version information is read from binary version blocks, both the program's own and
 * hand-made ones. The builders make a tree of TTestNode values, Block and Write turn it into
 * bytes, and several tests then overwrite a length with SetU16 or cut the block short. The bytes
 * are read back through Read, ReadTranslation or QueryVerValue. The expected results fix one path:
 * the key of the first string table gives language and code page, these name the table to search,
 * and the entry is looked up there by its exact name. What a bad length or key puts out of reach
 * has to read as empty, or as 0 for the language.
 */
#include "controls/VersionInfo.h"

#include <QTest>
#include <QtEndian>

namespace {

// Compared byte for byte with the Comments entry of the program's own block, line ends included,
// so a change to that text needs the same change here.
const QByteArray ProfileTable = "[tipus]\r\n"
                                "Vorex=XA/B?#013#010 | A/B=00123SF | /B= | 4800,E,8,1\r\n"
                                "Kelda=XB#013 | 000123456 | 000 | 2400,N,7,2\r\n"
                                "Omri=#001XA#002B?#004\r\n"
                                "Tarvento=20050026#013#010\r\n";

// Hand-made version blocks, laid out node by node.
struct TTestNode {
    // Held without its closing 0; Write adds that through Utf16z.
    QString Key;
    // 1 marks text and 0 marks binary data, as in the fixed information and the Translation value.
    quint16 Type = 1;
    // Counts characters for text and bytes for binary data. It is kept apart from Value so that a
    // test can claim a length that the value does not have.
    quint16 ValueLength = 0;
    QByteArray Value;
    QList<TTestNode> Children;
};

// Puts the low byte of each character first and ends with a 0 character, so "ks" becomes 6 bytes.
QByteArray Utf16z(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes.append(2, '\0');
}

// Overwrites two bytes that must already exist. Asking for data() detaches a shared QByteArray, so
// changing a copy leaves the intact block as it was.
void SetU16(QByteArray &block, qsizetype offset, quint16 value)
{
    qToLittleEndian(value, block.data() + offset);
}

quint16 U16(const QByteArray &block, qsizetype offset)
{
    return qFromLittleEndian<quint16>(block.constData() + offset);
}

// Counts from the start of the whole block, not of the node. Both agree because the root starts at
// 0 and each child is padded to a multiple of 4 before it is written.
void Pad(QByteArray &out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

// Lays out a node as a 6-byte header, the key, padding, the value, and then each child after its
// own padding. It calls itself for the children.
void Write(const TTestNode &node, QByteArray &out)
{
    const qsizetype start = out.size();
    // Room for length, value length and type. The length stays 0 until the children are written,
    // since their size is not known before.
    out.append(6, '\0');
    SetU16(out, start + 2, node.ValueLength);
    SetU16(out, start + 4, node.Type);
    out += Utf16z(node.Key);
    Pad(out);
    out += node.Value;
    for (const TTestNode &child : node.Children) {
        Pad(out);
        Write(child, out);
    }
    // Taken before the parent pads for the next child, so a node's length leaves out the padding
    // behind it. A reader has to round up to reach the sibling.
    SetU16(out, start, quint16(out.size() - start));
}

TTestNode Entry(const QString &name, const QString &text)
{
    // The value length includes the closing 0: "first" gives 6 characters, stored in 12 bytes.
    return {name, 1, quint16(text.size() + 1), Utf16z(text), {}};
}

TTestNode Table(const QString &key, const QList<TTestNode> &entries)
{
    return {key, 1, 0, {}, entries};
}

TTestNode StringInfo(const QList<TTestNode> &tables)
{
    return {QStringLiteral("StringFileInfo"), 1, 0, {}, tables};
}

TTestNode VarInfo()
{
    // Two little-endian words, language 0x040E and then code page 0x04E2. The explicit size keeps
    // the literal's closing 0 out.
    const QByteArray translation("\x0e\x04\xe2\x04", 4);
    return {QStringLiteral("VarFileInfo"), 1, 0, {}, {{"Translation", 0, 4, translation, {}}}};
}

// Builds a whole block. With the standard root key the header and key take 6 + 32 = 38 bytes, so
// the 52 bytes of fixed information start at 40 and the first child at 92.
QByteArray Block(const QList<TTestNode> &children,
                 const QString &rootKey = QStringLiteral("VS_VERSION_INFO"))
{
    QByteArray fixed(52, '\0');
    // Only the signature is filled in; the rest of the fixed information stays 0.
    qToLittleEndian(quint32(0xFEEF04BD), fixed.data());
    QByteArray out;
    Write({rootKey, 0, 52, fixed, children}, out);
    return out;
}

// CompanyName stands before Comments, and the damage tests rely on that order: a bad length in the
// last entry leaves CompanyName readable, while one in CompanyName hides Comments.
QByteArray HungarianBlock()
{
    return Block({StringInfo({Table("040E04E2",
                                    {Entry("CompanyName", "Maker"), Entry("Comments", "first")})}),
                  VarInfo()});
}

// Where the node with that key starts in a hand-made block.
qsizetype NodeOffset(const QByteArray &block, const QString &key)
{
    // Finds the first match of the key with its closing 0 and steps back over the header. A
    // missing key gives -7, which must not be used as an offset.
    return block.indexOf(Utf16z(key)) - 6;
}

QByteArray Read(const QByteArray &block, const QByteArray &name)
{
    // The lambda holds its own copy of the block, so the reader does not depend on the caller's
    // variable.
    return TVerInfo([block] { return block; }).GetVerValue(name);
}

// Records the entry names that the properties ask for.
class TRecordingVerInfo : public TVerInfo {
public:
    QByteArray GetVerValue(const QByteArray &name) const override
    {
        Names.append(name);
        return "value of " + name;
    }
    // Mutable because GetVerValue is const and still has to record the name.
    mutable QByteArrayList Names;
};

} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name without
// that ending once for each row.
class TestVersionInfo : public QObject {
    Q_OBJECT

private slots:
    void ownBlockProperties_data();
    void ownBlockProperties();
    void ownBlockLayout();
    void propertyAsksItsEntry_data();
    void propertyAsksItsEntry();
    void readsTheBlockOnEveryRead();
    void entryNamesMatchExactly();
    void emptyEntryIsFoundButEmpty();
    void firstStringTableAnswers_data();
    void firstStringTableAnswers();
    void translationWalk_data();
    void translationWalk();
    void truncatedBlockGivesNothing();
    void lengthsPastTheEnd_data();
    void lengthsPastTheEnd();
    void textValueStopsAtItsNode();
    void zeroLengths_data();
    void zeroLengths();
};

void TestVersionInfo::ownBlockProperties_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("CompanyName") << QByteArray("CompanyName") << QByteArray("Skalitor");
    QTest::newRow("FileDescriptions") << QByteArray("FileDescriptions") << QByteArray("Skalitor");
    QTest::newRow("FileVersion") << QByteArray("FileVersion") << QByteArray("1.0.0.0");
    QTest::newRow("InternalName") << QByteArray("InternalName") << QByteArray("ks");
    QTest::newRow("LegalCopyright") << QByteArray("LegalCopyright") << QByteArray();
    // The block's entries are "LegalTrademarks" and "OriginalFilename"; names match exactly.
    QTest::newRow("LegalTradeMarks") << QByteArray("LegalTradeMarks") << QByteArray();
    QTest::newRow("OriginalFileName") << QByteArray("OriginalFileName") << QByteArray();
    // This entry exists with an empty text, whereas LegalTradeMarks matches no entry; both read as
    // empty here. emptyEntryIsFoundButEmpty tells the two cases apart.
    QTest::newRow("ProductName") << QByteArray("ProductName") << QByteArray();
    QTest::newRow("ProductVersion") << QByteArray("ProductVersion") << QByteArray("1.0.0.0");
    QTest::newRow("Comments") << QByteArray("Comments") << ProfileTable;
}

void TestVersionInfo::ownBlockProperties()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, expected);
    TVerInfo info;
    const QVariant value = info.property(property.constData());
    // An unknown property name gives an invalid QVariant, which would otherwise pass as an empty
    // value in the rows that expect one.
    QVERIFY(value.isValid());
    QCOMPARE(value.toByteArray(), expected);
}

void TestVersionInfo::ownBlockLayout()
{
    const QByteArray block = ProgramVersionBlock();
    QCOMPARE(U16(block, 0), quint16(block.size()));
    QCOMPARE(U16(block, 2), quint16(52));
    QCOMPARE(U16(block, 4), quint16(0));
    QCOMPARE(block.mid(6, 32), Utf16z("VS_VERSION_INFO"));
    QCOMPARE(qFromLittleEndian<quint32>(block.constData() + 40), quint32(0xFEEF04BD));
    // The file version starts 8 bytes into the fixed information, at 40 + 8, with the major number
    // in the upper half of the word.
    QCOMPARE(qFromLittleEndian<quint32>(block.constData() + 48), quint32(0x00010000)); // 1.0
    QCOMPARE(qFromLittleEndian<quint32>(block.constData() + 52), quint32(0));          // 0.0
    // The first child's header is at 92 and its key at 98; 14 letters and the closing 0 take 30
    // bytes.
    QCOMPARE(block.mid(92 + 6, 30), Utf16z("StringFileInfo"));

    // Header, "Translation" with its 0, then the value on the next multiple of 4.
    const qsizetype translation = NodeOffset(block, "Translation");
    QVERIFY(translation > 0);
    QCOMPARE(U16(block, translation + 2), quint16(4));
    // The header and the 12 characters of the key take 6 + 24 = 30 bytes, so the value starts at
    // 32.
    QCOMPARE(block.mid(translation + 32, 4), QByteArray("\x0e\x04\xe2\x04", 4));

    const TVerTranslation found = ReadTranslation(block);
    QCOMPARE(found.Language, quint16(0x040E));
    QCOMPARE(found.CodePage, quint16(0x04E2));
    QCOMPARE(QueryVerValue(block, "\\StringFileInfo\\040E04E2\\Comments"),
             std::optional<QByteArray>(ProfileTable));
}

void TestVersionInfo::propertyAsksItsEntry_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("CompanyName") << QByteArray("CompanyName") << QByteArray("CompanyName");
    // The one property whose name differs from its entry: the property is plural, the entry
    // singular.
    QTest::newRow("FileDescriptions")
        << QByteArray("FileDescriptions") << QByteArray("FileDescription");
    QTest::newRow("FileVersion") << QByteArray("FileVersion") << QByteArray("FileVersion");
    QTest::newRow("InternalName") << QByteArray("InternalName") << QByteArray("InternalName");
    QTest::newRow("LegalCopyright") << QByteArray("LegalCopyright") << QByteArray("LegalCopyright");
    QTest::newRow("LegalTradeMarks")
        << QByteArray("LegalTradeMarks") << QByteArray("LegalTradeMarks");
    QTest::newRow("OriginalFileName")
        << QByteArray("OriginalFileName") << QByteArray("OriginalFileName");
    QTest::newRow("ProductName") << QByteArray("ProductName") << QByteArray("ProductName");
    QTest::newRow("ProductVersion") << QByteArray("ProductVersion") << QByteArray("ProductVersion");
    QTest::newRow("Comments") << QByteArray("Comments") << QByteArray("Comments");
}

void TestVersionInfo::propertyAsksItsEntry()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, entry);
    TRecordingVerInfo info;
    QCOMPARE(info.property(property.constData()).toByteArray(), "value of " + entry);
    // The whole list is compared, so a property that asked twice or tried a second spelling would
    // fail.
    QCOMPARE(info.Names, QByteArrayList{entry});
}

void TestVersionInfo::readsTheBlockOnEveryRead()
{
    int reads = 0;
    QByteArray block = HungarianBlock();
    // Captures by reference, so the block assigned further down is what the next read gets.
    TVerInfo info([&] {
        ++reads;
        return block;
    });
    QCOMPARE(info.Comments(), QByteArray("first"));
    QCOMPARE(info.Comments(), QByteArray("first"));
    QCOMPARE(reads, 2);

    // Nothing is kept between reads: a changed block answers at once.
    block = Block({StringInfo({Table("040E04E2", {Entry("Comments", "changed")})})});
    QCOMPARE(info.Comments(), QByteArray("changed"));

    TVerInfo own;
    QCOMPARE(own.Comments(), own.Comments());
}

void TestVersionInfo::entryNamesMatchExactly()
{
    const QByteArray block = HungarianBlock();
    QCOMPARE(Read(block, "Comments"), QByteArray("first"));
    QCOMPARE(Read(block, "comments"), QByteArray());
    QCOMPARE(Read(block, "COMMENTS"), QByteArray());
    QCOMPARE(Read(block, "Comment"), QByteArray());
}

void TestVersionInfo::emptyEntryIsFoundButEmpty()
{
    const QByteArray block = ProgramVersionBlock();
    QCOMPARE(QueryVerValue(block, "\\StringFileInfo\\040E04E2\\ProductName"),
             std::optional<QByteArray>(QByteArray()));
    // A missing entry or table gives no value at all, unlike the empty text above.
    QCOMPARE(QueryVerValue(block, "\\StringFileInfo\\040E04E2\\NoSuchEntry"), std::nullopt);
    QCOMPARE(QueryVerValue(block, "\\StringFileInfo\\040904B0\\ProductVersion"), std::nullopt);
}

// Both rows carry the same Translation value, 0x040E, yet the second expects 0x0409: the language
// comes from the key of the first string table, not from VarFileInfo.
void TestVersionInfo::firstStringTableAnswers_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<quint16>("language");
    QTest::addColumn<QByteArray>("comments");
    QTest::addColumn<QByteArray>("onlyInOther");

    const TTestNode hungarian =
        Table("040E04E2", {Entry("Comments", "magyar"), Entry("OnlyHu", "hu")});
    const TTestNode english =
        Table("040904B0", {Entry("Comments", "english"), Entry("OnlyEn", "en")});
    QTest::newRow("Hungarian first")
        << Block({StringInfo({hungarian, english}), VarInfo()}) << quint16(0x040E)
        << QByteArray("magyar") << QByteArray("OnlyEn");
    QTest::newRow("English first")
        << Block({StringInfo({english, hungarian}), VarInfo()}) << quint16(0x0409)
        << QByteArray("english") << QByteArray("OnlyHu");
}

void TestVersionInfo::firstStringTableAnswers()
{
    QFETCH(QByteArray, block);
    QFETCH(quint16, language);
    QFETCH(QByteArray, comments);
    QFETCH(QByteArray, onlyInOther);
    QCOMPARE(ReadTranslation(block).Language, language);
    QCOMPARE(Read(block, "Comments"), comments);
    // There is no falling back to the second table for an entry that the first one lacks.
    QCOMPARE(Read(block, onlyInOther), QByteArray());
}

void TestVersionInfo::translationWalk_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<quint16>("language");
    QTest::addColumn<quint16>("codePage");
    QTest::addColumn<QByteArray>("comments");

    const QList<TTestNode> hungarian{StringInfo({Table("040E04E2", {Entry("Comments", "hu")})})};
    const QList<TTestNode> neutral{StringInfo({Table("00000000", {Entry("Comments", "zero")})})};
    QTest::newRow("standard") << Block(hungarian) << quint16(0x040E) << quint16(0x04E2)
                              << QByteArray("hu");
    QTest::newRow("wrong root key")
        << Block(hungarian, "VS_VERSION_INFX") << quint16(0) << quint16(0) << QByteArray();
    QTest::newRow("root key in other case")
        << Block(hungarian, "vs_version_info") << quint16(0) << quint16(0) << QByteArray();
    // A failed walk gives 0 and 0, which spell the key 00000000, so the entry in that table is
    // still found. The root key matters to the walk but not to the lookup.
    QTest::newRow("wrong root key, neutral table")
        << Block(neutral, "Other") << quint16(0) << quint16(0) << QByteArray("zero");
    // Only the first child is looked at; a StringFileInfo behind another node does not count.
    QTest::newRow("first child not StringFileInfo")
        << Block({VarInfo(), hungarian.first()}) << quint16(0) << quint16(0) << QByteArray();
    QTest::newRow("first child in other case")
        << Block({{"stringfileinfo", 1, 0, {}, hungarian.first().Children}}) << quint16(0)
        << quint16(0) << QByteArray();
    // The two halves of the key are read separately: "04XE" gives 0 while "04E2" still counts. The
    // table then sought is 000004E2, which the block does not have.
    QTest::newRow("language not hexadecimal")
        << Block({StringInfo({Table("04XE04E2", {Entry("Comments", "x")})})}) << quint16(0)
        << quint16(0x04E2) << QByteArray();
    // "04" gives language 4 and an empty code page of 0; these do not spell the key "04" again, so
    // no entry is found.
    QTest::newRow("short table key") << Block({StringInfo({Table("04", {Entry("Comments", "x")})})})
                                     << quint16(4) << quint16(0) << QByteArray();
    // The digits are understood, but the lookup spells the key in upper case and keys match
    // exactly, so the table is not found.
    QTest::newRow("lower-case digits")
        << Block({StringInfo({Table("040e04e2", {Entry("Comments", "x")})})}) << quint16(0x040E)
        << quint16(0x04E2) << QByteArray();
}

void TestVersionInfo::translationWalk()
{
    QFETCH(QByteArray, block);
    QFETCH(quint16, language);
    QFETCH(quint16, codePage);
    QFETCH(QByteArray, comments);
    const TVerTranslation translation = ReadTranslation(block);
    QCOMPARE(translation.Language, language);
    QCOMPARE(translation.CodePage, codePage);
    QCOMPARE(Read(block, "Comments"), comments);
}

void TestVersionInfo::truncatedBlockGivesNothing()
{
    const QByteArray block = ProgramVersionBlock();
    // 6 bytes of header and 18 of key, 8 digits and the closing 0. From this size on the
    // translation can be read, although the lengths in the headers still reach past the end.
    const qsizetype tableKeyEnd = NodeOffset(block, "040E04E2") + 6 + 18;
    // Stops one byte short of the full block, so the values must be empty at each size tried.
    for (qsizetype size = 0; size < block.size(); ++size) {
        // A copy of exactly that size, so that a read past its end is a fault.
        const QByteArray prefix(block.constData(), size);
        const TVerTranslation translation = ReadTranslation(prefix);
        const bool tableKeyInside = size >= tableKeyEnd;
        QCOMPARE(translation.Language, quint16(tableKeyInside ? 0x040E : 0));
        QCOMPARE(translation.CodePage, quint16(tableKeyInside ? 0x04E2 : 0));
        QCOMPARE(Read(prefix, "Comments"), QByteArray());
        QCOMPARE(Read(prefix, "CompanyName"), QByteArray());
    }
}

void TestVersionInfo::lengthsPastTheEnd_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("company");
    QTest::addColumn<QByteArray>("comments");

    const QByteArray intact = HungarianBlock();
    QTest::newRow("intact") << intact << QByteArray("Maker") << QByteArray("first");

    QByteArray root = intact;
    SetU16(root, 0, 0xFFFF);
    QTest::newRow("root past the end") << root << QByteArray() << QByteArray();

    // The damage stays local: CompanyName comes earlier in the table and is still found.
    QByteArray entry = intact;
    SetU16(entry, NodeOffset(entry, "Comments"), 0x4000);
    QTest::newRow("last entry past its table") << entry << QByteArray("Maker") << QByteArray();

    QByteArray table = intact;
    SetU16(table, NodeOffset(table, "040E04E2"), 0x0800);
    QTest::newRow("table past its parent") << table << QByteArray() << QByteArray();

    QByteArray fixed = intact;
    SetU16(fixed, 2, 0xFFF0);
    QTest::newRow("fixed information past the end") << fixed << QByteArray() << QByteArray();

    // Cuts the block right after the header of Comments and adds three letters with no closing 0.
    // The root still claims its old length, so CompanyName is lost too.
    QByteArray key = intact.left(NodeOffset(intact, "Comments") + 6);
    key += QByteArray("C\0o\0m\0", 6);
    QTest::newRow("key without its end") << key << QByteArray() << QByteArray();
}

void TestVersionInfo::lengthsPastTheEnd()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, company);
    QFETCH(QByteArray, comments);
    QCOMPARE(Read(block, "CompanyName"), company);
    QCOMPARE(Read(block, "Comments"), comments);
}

void TestVersionInfo::textValueStopsAtItsNode()
{
    // A value whose length claims more than its node holds, with no 0 character.
    const TTestNode unterminated{"Comments", 1, 0xFFFF, QByteArray("a\0b\0c\0", 6), {}};
    // The node of Comments is 6 + 18 + 6 = 30 bytes long, and Next starts at 32. The value must
    // end at 30, without the two bytes of padding, and Next must still be reached through the
    // node's length.
    const QByteArray block =
        Block({StringInfo({Table("040E04E2", {unterminated, Entry("Next", "zzz")})})});
    QCOMPARE(Read(block, "Comments"), QByteArray("abc"));
    QCOMPARE(Read(block, "Next"), QByteArray("zzz"));
}

void TestVersionInfo::zeroLengths_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<quint16>("language");
    QTest::addColumn<QByteArray>("comments");

    QTest::newRow("empty") << QByteArray() << quint16(0) << QByteArray();
    QTest::newRow("one byte") << QByteArray(1, '\x40') << quint16(0) << QByteArray();
    QTest::newRow("all zero") << QByteArray(256, '\0') << quint16(0) << QByteArray();

    const QByteArray intact = HungarianBlock();
    QByteArray child = intact;
    SetU16(child, NodeOffset(child, "StringFileInfo"), 0);
    QTest::newRow("first child of length 0") << child << quint16(0) << QByteArray();

    QByteArray table = intact;
    SetU16(table, NodeOffset(table, "040E04E2"), 0);
    QTest::newRow("string table of length 0") << table << quint16(0) << QByteArray();

    // Going on by a length of 0 would stay on the same entry for ever. The walk has to end there,
    // so Comments is not reached, while the language, read from the table key, is still known.
    QByteArray sibling = intact;
    SetU16(sibling, NodeOffset(sibling, "CompanyName"), 0);
    QTest::newRow("entry before Comments of length 0")
        << sibling << quint16(0x040E) << QByteArray();

    // A length of 2 rounds up to 4, which would land inside the same entry's header.
    QByteArray tiny = intact;
    SetU16(tiny, NodeOffset(tiny, "CompanyName"), 2);
    QTest::newRow("entry shorter than a header") << tiny << quint16(0x040E) << QByteArray();
}

void TestVersionInfo::zeroLengths()
{
    QFETCH(QByteArray, block);
    QFETCH(quint16, language);
    QFETCH(QByteArray, comments);
    QCOMPARE(ReadTranslation(block).Language, language);
    QCOMPARE(Read(block, "Comments"), comments);
}

// Runs with a QCoreApplication only, so these tests need no screen and must not create widgets.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
