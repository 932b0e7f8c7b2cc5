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

// The entry of that name in the string table that the block's translation names; the empty
// text when there is none.
QByteArray VersionEntry(const QByteArray &block, const QByteArray &name);
