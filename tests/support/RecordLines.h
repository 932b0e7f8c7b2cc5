#pragma once
// A session record on disk as a test or a benchmark reads it back: its event lines, the
// column header, empty and unreadable lines passed over.

#include "text/RecordFormat.h"

#include <QList>
#include <QString>

// The record's event lines; none when the file cannot be read.
QList<TRecordLine> ReadRecordFile(const QString &path);
