/*
 * Takes the whole file in at once and parses it line by line; an unopenable file and an empty
 * record both give an empty list.
 */
#include "support/RecordLines.h"

#include <QFile>

QList<TRecordLine> ReadRecordFile(const QString &path)
{
    QFile file(path);
    QList<TRecordLine> record;
    if (!file.open(QIODevice::ReadOnly))
        return record;
    for (const QByteArray &text : file.readAll().split('\n')) {
        TRecordLine line;
        QByteArray reason;
        if (!text.isEmpty() && text != RecordHeader() && ParseRecordLine(text, line, reason))
            record.append(line);
    }
    return record;
}
