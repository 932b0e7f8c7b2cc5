// Build-time generator of the program's version block.
//
//   mkverblock cpp DESCRIPTION OUTPUT   a C++ source that defines ProgramVersionBlock()
//   mkverblock rc DESCRIPTION OUTPUT    a Windows resource script with the same entries
//
// The description is a JSON object:
//   "stringTable": eight hexadecimal digits, language then code page ("040E04E2");
//   "strings": [name, value] pairs in block order; a value given as an array of lines
//              is those lines, each ending with CR LF.
// The fixed file information takes its numbers from the "FileVersion" and
// "ProductVersion" entries ("1.0.0.0").

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

struct TEntry {
    QString Name;
    QString Value;
};

struct TDescription {
    QString TableKey;
    quint16 Language = 0;
    quint16 CodePage = 0;
    QList<TEntry> Strings;
};

// One node of the block: the layout is the same at every level, only key, type and
// value differ.
struct TNode {
    QString Key;
    quint16 Type = 0;        // 1: text value, 0: binary value
    quint16 ValueLength = 0; // characters for text, bytes for binary
    QByteArray Value;
    QList<TNode> Children;
};

constexpr quint32 FixedInfoSignature = 0xFEEF04BD;
constexpr quint32 FixedInfoStructVersion = 0x00010000;
constexpr quint32 FileFlagsMask = 0x3F;
constexpr quint32 FileOsNtWindows32 = 0x00040004;
constexpr quint32 FileTypeApplication = 1;

[[noreturn]] void Fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString EntryValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        Fail(QStringLiteral("an entry value is a text or an array of lines"));
    QString text;
    for (const QJsonValue &line : value.toArray())
        text += line.toString() + QStringLiteral("\r\n");
    return text;
}

quint16 HexPart(const QString &key, int first)
{
    bool ok = false;
    const uint number = key.mid(first, 4).toUInt(&ok, 16);
    if (!ok)
        Fail(QStringLiteral("the string table key is eight hexadecimal digits"));
    return static_cast<quint16>(number);
}

TDescription ReadDescription(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        Fail(path + QStringLiteral(": ") + error.errorString());
    const QJsonObject root = document.object();
    TDescription description;
    description.TableKey = root.value(QStringLiteral("stringTable")).toString();
    if (description.TableKey.size() != 8)
        Fail(QStringLiteral("the string table key is eight hexadecimal digits"));
    description.Language = HexPart(description.TableKey, 0);
    description.CodePage = HexPart(description.TableKey, 4);
    for (const QJsonValue &pair : root.value(QStringLiteral("strings")).toArray()) {
        const QJsonArray entry = pair.toArray();
        if (entry.size() != 2 || !entry.at(0).isString())
            Fail(QStringLiteral("an entry is a [name, value] pair"));
        description.Strings.append({entry.at(0).toString(), EntryValue(entry.at(1))});
    }
    return description;
}

QString StringValue(const TDescription &description, const QString &name)
{
    for (const TEntry &entry : description.Strings) {
        if (entry.Name == name)
            return entry.Value;
    }
    return {};
}

// "1.2.3.4" as the two 32-bit halves of the fixed file information; missing parts are 0.
std::array<quint32, 2> VersionNumbers(const QString &text)
{
    std::array<quint16, 4> parts{};
    const QStringList fields = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < fields.size(); ++i) {
        bool ok = false;
        const uint part = fields.at(i).toUInt(&ok);
        if (!ok || part > 0xFFFF)
            Fail(QStringLiteral("a version is four numbers of 0 to 65535: ") + text);
        parts[i] = static_cast<quint16>(part);
    }
    return {quint32(parts[0]) << 16 | parts[1], quint32(parts[2]) << 16 | parts[3]};
}

void AppendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void AppendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void AppendUtf16z(QByteArray &out, const QString &text)
{
    for (const QChar c : text)
        AppendU16(out, c.unicode());
    AppendU16(out, 0);
}

QByteArray FixedFileInfo(const TDescription &description)
{
    const auto file = VersionNumbers(StringValue(description, QStringLiteral("FileVersion")));
    const auto product = VersionNumbers(StringValue(description, QStringLiteral("ProductVersion")));
    QByteArray info;
    for (quint32 field : {FixedInfoSignature, FixedInfoStructVersion, file[0], file[1], product[0],
                          product[1], FileFlagsMask, quint32(0), FileOsNtWindows32,
                          FileTypeApplication, quint32(0), quint32(0), quint32(0)})
        AppendU32(info, field);
    return info;
}

TNode TextNode(const QString &key, const QString &text)
{
    QByteArray value;
    AppendUtf16z(value, text);
    return {key, 1, static_cast<quint16>(text.size() + 1), value, {}};
}

TNode BlockNode(const QString &key, const QList<TNode> &children)
{
    return {key, 1, 0, {}, children};
}

TNode VersionTree(const TDescription &description)
{
    QList<TNode> entries;
    for (const TEntry &entry : description.Strings)
        entries.append(TextNode(entry.Name, entry.Value));
    QByteArray translation;
    AppendU16(translation, description.Language);
    AppendU16(translation, description.CodePage);
    const TNode translationNode{QStringLiteral("Translation"), 0, 4, translation, {}};
    const QByteArray fixed = FixedFileInfo(description);
    return {
        QStringLiteral("VS_VERSION_INFO"),
        0,
        static_cast<quint16>(fixed.size()),
        fixed,
        {BlockNode(QStringLiteral("StringFileInfo"), {BlockNode(description.TableKey, entries)}),
         BlockNode(QStringLiteral("VarFileInfo"), {translationNode})}};
}

// Every node starts on a multiple of 4 from the block start, so padding to the block's
// size so far aligns to the block start.
void Align(QByteArray &out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

void Serialize(const TNode &node, QByteArray &out)
{
    const qsizetype start = out.size();
    AppendU16(out, 0); // length, written once the node is complete
    AppendU16(out, node.ValueLength);
    AppendU16(out, node.Type);
    AppendUtf16z(out, node.Key);
    Align(out);
    out.append(node.Value);
    for (const TNode &child : node.Children) {
        Align(out);
        Serialize(child, out);
    }
    const qsizetype length = out.size() - start;
    if (length > 0xFFFF)
        Fail(QStringLiteral("the node ") + node.Key +
             QStringLiteral(" is longer than 65535 bytes"));
    qToLittleEndian(static_cast<quint16>(length), out.data() + start);
}

QByteArray CppSource(const QByteArray &block)
{
    QByteArray source = "// Generated by mkverblock from the version description; do not edit.\n"
                        "#include \"platform/VersionBlock.h\"\n\n"
                        "namespace {\n"
                        "const unsigned char Block[] = {";
    for (qsizetype i = 0; i < block.size(); ++i) {
        source += i % 12 == 0 ? "\n    " : " ";
        source += "0x" + QByteArray::number(quint8(block.at(i)), 16).rightJustified(2, '0') + ",";
    }
    source += "\n};\n"
              "} // namespace\n\n"
              "QByteArray ProgramVersionBlock()\n"
              "{\n"
              "    return QByteArray(reinterpret_cast<const char *>(Block), sizeof Block);\n"
              "}\n";
    return source;
}

QByteArray RcString(const QString &text)
{
    QByteArray quoted = "\"";
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted += "\"\"";
        else if (c == QLatin1Char('\\'))
            quoted += "\\\\";
        else if (c == QLatin1Char('\r'))
            quoted += "\\r";
        else if (c == QLatin1Char('\n'))
            quoted += "\\n";
        else
            quoted += QString(c).toUtf8();
    }
    return quoted + "\"";
}

QByteArray RcVersion(quint32 high, quint32 low)
{
    return QByteArray::number(high >> 16) + "," + QByteArray::number(high & 0xFFFF) + "," +
           QByteArray::number(low >> 16) + "," + QByteArray::number(low & 0xFFFF);
}

QByteArray RcScript(const TDescription &description)
{
    const auto file = VersionNumbers(StringValue(description, QStringLiteral("FileVersion")));
    const auto product = VersionNumbers(StringValue(description, QStringLiteral("ProductVersion")));
    QByteArray rc = "// Generated by mkverblock from the version description; do not edit.\n"
                    "#pragma code_page(65001)\n"
                    "1 VERSIONINFO\n"
                    "FILEVERSION " +
                    RcVersion(file[0], file[1]) +
                    "\n"
                    "PRODUCTVERSION " +
                    RcVersion(product[0], product[1]) +
                    "\n"
                    "FILEFLAGSMASK 0x3F\n"
                    "FILEFLAGS 0x0\n"
                    "FILEOS 0x40004\n"
                    "FILETYPE 0x1\n"
                    "FILESUBTYPE 0x0\n"
                    "BEGIN\n"
                    "    BLOCK \"StringFileInfo\"\n"
                    "    BEGIN\n"
                    "        BLOCK " +
                    RcString(description.TableKey) + "\n        BEGIN\n";
    for (const TEntry &entry : description.Strings)
        rc += "            VALUE " + RcString(entry.Name) + ", " + RcString(entry.Value) + "\n";
    rc += "        END\n"
          "    END\n"
          "    BLOCK \"VarFileInfo\"\n"
          "    BEGIN\n"
          "        VALUE \"Translation\", 0x" +
          QByteArray::number(description.Language, 16) + ", 0x" +
          QByteArray::number(description.CodePage, 16) +
          "\n"
          "    END\n"
          "END\n";
    return rc;
}

void WriteFile(const QString &path, const QByteArray &contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit())
        Fail(QStringLiteral("cannot write ") + path);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: mkverblock cpp|rc DESCRIPTION OUTPUT\n", stderr);
        return 2;
    }
    try {
        const QString mode = QString::fromLocal8Bit(argv[1]);
        const TDescription description = ReadDescription(QString::fromLocal8Bit(argv[2]));
        const QString output = QString::fromLocal8Bit(argv[3]);
        if (mode == QLatin1String("cpp")) {
            QByteArray block;
            Serialize(VersionTree(description), block);
            WriteFile(output, CppSource(block));
        } else if (mode == QLatin1String("rc")) {
            WriteFile(output, RcScript(description));
        } else {
            Fail(QStringLiteral("unknown output kind ") + mode);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "mkverblock: %s\n", error.what());
        return 1;
    }
    return 0;
}
