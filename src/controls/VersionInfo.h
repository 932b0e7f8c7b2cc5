#pragma once
// The version-information reader of the program's own block (see platform/VersionBlock.h).

#include "platform/VersionBlock.h"

#include <QByteArray>
#include <QObject>

#include <functional>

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
