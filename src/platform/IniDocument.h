#pragma once
// A read-only ini document held in memory.
//
// Reading a text: every line is stripped at both ends of blanks and control characters
// (bytes up to 0x20); empty lines and lines beginning with ";" are skipped; "[name]" starts
// a section; lines before the first section are skipped; inside a section a line holding
// "=" is an entry, named by the stripped text before the first "=", with the stripped text
// after it as its value. A line inside a section that holds no "=" is not an entry: it is
// skipped, so it is neither listed nor found.
//
// Section and entry names are compared with the letters a-z and A-Z taken as equal. A
// section name that occurs again replaces the earlier section of that name. Entry names
// that occur twice in a section are both listed; a lookup gives the value of the last one.

#include <QByteArray>
#include <QHash>
#include <QList>

class TIniDocument {
public:
    // Both replace whatever the document held before. LoadText splits at CR LF, LF or CR.
    void LoadText(const QByteArray &text);
    void LoadLines(const QList<QByteArray> &lines);

    bool HasSection(const QByteArray &section) const;
    // The entry names of the section as written, in the order of the text; empty when the
    // section is missing.
    QList<QByteArray> EntryNames(const QByteArray &section) const;
    // The value of the last entry of that name; empty when the section or entry is missing.
    QByteArray Value(const QByteArray &section, const QByteArray &name) const;

private:
    struct TSection {
        QList<QByteArray> Names;
        QList<QByteArray> Values;
        QHash<QByteArray, qsizetype> LastByKey;
    };

    QHash<QByteArray, TSection> FSections;
};
