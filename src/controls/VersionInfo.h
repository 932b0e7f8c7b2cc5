#pragma once
// The version information the program carries with itself, and a reader for its text
// entries. The block has the standard layout: a tree of nodes, each one length, value
// length, type, a UTF-16 key ending with 0, padding to 4 bytes from the block start, the
// value, padding, then the child nodes; all numbers little-endian.
//
// The reader takes no length on trust: whatever bytes it is given, it reads nothing
// outside them, and what it cannot find is the empty text. Keys and entry names are
// compared exactly, with regard to case.

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

// The header of one node of a version block, as the reader sees it.
struct TVerInfoHeader {
    quint16 Length = 0;      // the node's size in bytes
    quint16 ValueLength = 0; // characters for a text value, bytes otherwise
    quint16 Type = 0;        // 1: text value, 0: binary value
    QByteArray Key;          // code page 1250
};

// The language and code page of the first string table; 0 and 0 when not found.
struct TVerTranslation {
    quint16 Language = 0;
    quint16 CodePage = 0;
};

// The version block built into the program, a fresh copy on every call.
QByteArray ProgramVersionBlock();

// Walks root, first child and first string table, as the string table's key tells them.
TVerTranslation ReadTranslation(const QByteArray &block);

// The text value of the node that a path such as "\StringFileInfo\040E04E2\Comments" names,
// converted to code page 1250, or nothing when the block holds no such node.
std::optional<QByteArray> QueryVerValue(const QByteArray &block, const QByteArray &subBlock);

// Reads text entries of a version block; the block is fetched anew on every read and
// nothing is kept in between.
class TVerInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray CompanyName READ CompanyName)
    Q_PROPERTY(QByteArray FileDescriptions READ FileDescriptions)
    Q_PROPERTY(QByteArray FileVersion READ FileVersion)
    Q_PROPERTY(QByteArray InternalName READ InternalName)
    Q_PROPERTY(QByteArray LegalCopyright READ LegalCopyright)
    Q_PROPERTY(QByteArray LegalTradeMarks READ LegalTradeMarks)
    Q_PROPERTY(QByteArray OriginalFileName READ OriginalFileName)
    Q_PROPERTY(QByteArray ProductName READ ProductName)
    Q_PROPERTY(QByteArray ProductVersion READ ProductVersion)
    Q_PROPERTY(QByteArray Comments READ Comments)

public:
    using TBlockSource = std::function<QByteArray()>;

    // Reads the program's own version block.
    explicit TVerInfo(QObject *owner = nullptr);
    // Reads whatever block the source gives on each read.
    explicit TVerInfo(TBlockSource source, QObject *owner = nullptr);

    QByteArray CompanyName() const { return GetVerValue("CompanyName"); }
    QByteArray FileDescriptions() const { return GetVerValue("FileDescription"); }
    QByteArray FileVersion() const { return GetVerValue("FileVersion"); }
    QByteArray InternalName() const { return GetVerValue("InternalName"); }
    QByteArray LegalCopyright() const { return GetVerValue("LegalCopyright"); }
    QByteArray LegalTradeMarks() const { return GetVerValue("LegalTradeMarks"); }
    QByteArray OriginalFileName() const { return GetVerValue("OriginalFileName"); }
    QByteArray ProductName() const { return GetVerValue("ProductName"); }
    QByteArray ProductVersion() const { return GetVerValue("ProductVersion"); }
    QByteArray Comments() const { return GetVerValue("Comments"); }

    // The entry of that name in the string table that the block's translation names;
    // the empty text when there is none.
    virtual QByteArray GetVerValue(const QByteArray &name) const;

private:
    TBlockSource FBlockSource;
};
