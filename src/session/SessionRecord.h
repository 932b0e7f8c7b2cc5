#pragma once
// The record of a session (ks --log FILE): the port and its line settings when opened or
// changed, every chunk sent and received, mode changes and line errors, one line of the
// record format each, stamped with the local date and time. The session calls it once at
// each of those places; the lines go to the file from a thread of their own. Without a writer
// nothing is recorded.

#include "platform/Clock.h"
#include "platform/LineSettings.h"
#include "platform/RecordFile.h"
#include "session/Mode.h"

#include <QByteArray>
#include <QObject>
#include <memory>

class TSessionRecord : public QObject {
    Q_OBJECT
public:
    // `writer` may be null. `clock` stamps the events. When the writer fails, Failed tells so
    // once, and the console goes on without the record.
    TSessionRecord(std::unique_ptr<TRecordWriter> writer, const TClock &clock,
                   QObject *parent = nullptr);
    // The session's end is the last line.
    ~TSessionRecord() override;

    // A chunk as read, before the pane or the packet cap sees it, at `localMsecs` of the
    // record's clock; `gapMsecs` as the status bar shows it.
    void Received(const QByteArray &chunk, qint64 gapMsecs, qint64 localMsecs);
    // What went out on the line.
    void Sent(const QByteArray &bytes);
    // The port and settings on show after an open or a change: an open is recorded with the
    // port's name, a change of settings as the new line; while scanning every combination.
    // Settings shown while no port is `open` are only remembered for the next open.
    void LineShown(const QByteArray &port, const TLineSettings &settings, bool open);
    void ModeChanged(TMode mode);
    // The open port failed on its own; the next port shown counts as opened again.
    void LineError(const QByteArray &message);

signals:
    // The record can no longer be written: the technician's message, in code page 1250.
    void Failed(const QByteArray &text);

private:
    bool Recording() const { return FWriter && !FFailed; }
    void Add(const char *event, const QByteArray &data);
    void Add(const char *event, const QByteArray &data, qint64 now, qint64 gapMsecs);
    void WriterFailed(const QByteArray &message);

    std::unique_ptr<TRecordWriter> FWriter;
    const TClock &FClock;
    bool FFailed = false;
    qint64 FLastRxMsecs = 0;
    bool FStarted = false;
    bool FOpen = false;
    QByteArray FPort;
    TLineSettings FSettings;
    QByteArray FMode;
    bool FScanning = false;
    bool FZoneTold = false;
    qint64 FZoneMsecs = 0;
};

// Opens FILE for a record, appending, and writes through the line that names the columns,
// so that a file that cannot be written is known before any window opens.
// Throws ERecordError naming the file and the system's reason.
std::unique_ptr<TRecordWriter> OpenRecord(const QString &path);
