#include "session/SessionRecord.h"

#include "platform/CodePage1250.h"
#include "text/RecordFormat.h"

#include <cstring>

namespace {

// The profile list is no mode of the line: it records as idle.
const char *ModeName(TMode mode)
{
    switch (mode) {
    case mdScan:
        return "scan";
    case mdRepeat:
        return "repeat";
    case mdAnswer:
        return "answer";
    case mdIdle:
    case mdProfileList:
        break;
    }
    return "idle";
}

} // namespace

TSessionRecord::TSessionRecord(std::unique_ptr<TRecordWriter> writer, const TClock &clock,
                               QObject *parent)
    : QObject(parent), FWriter(std::move(writer)), FClock(clock), FLastRxMsecs(clock.LocalMsecs()),
      FMode(ModeName(mdIdle))
{
    if (FWriter)
        connect(FWriter.get(), &TRecordWriter::Failed, this, &TSessionRecord::WriterFailed);
}

TSessionRecord::~TSessionRecord()
{
    Add(RecordEvent::End, QByteArray());
}

void TSessionRecord::Received(const QByteArray &chunk, qint64 gapMsecs, qint64 localMsecs)
{
    if (!Recording())
        return;
    FLastRxMsecs = localMsecs;
    Add(RecordEvent::Received, chunk, localMsecs, gapMsecs);
}

void TSessionRecord::Sent(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        Add(RecordEvent::Sent, bytes);
}

void TSessionRecord::LineShown(const QByteArray &port, const TLineSettings &settings, bool open)
{
    const QByteArray text = PortSettingsText(settings);
    // Until the first chunk the window counts from its start-up, which ends with the first
    // port opened.
    if (!FStarted)
        FLastRxMsecs = FClock.LocalMsecs();
    FStarted = true;
    if (!open) {
        FOpen = false;
        return;
    }
    if (!FOpen || port != FPort)
        Add(RecordEvent::Open, port + ' ' + text);
    else if (settings != FSettings || FScanning)
        Add(RecordEvent::Line, text);
    FOpen = true;
    FPort = port;
    FSettings = settings;
}

void TSessionRecord::ModeChanged(TMode mode)
{
    FScanning = mode == mdScan;
    const QByteArray name = ModeName(mode);
    if (name == FMode)
        return;
    FMode = name;
    Add(RecordEvent::Mode, name);
}

void TSessionRecord::LineError(const QByteArray &message)
{
    Add(RecordEvent::Error, message);
    FOpen = false;
}

void TSessionRecord::Add(const char *event, const QByteArray &data)
{
    if (!Recording())
        return;
    const qint64 now = FClock.LocalMsecs();
    Add(event, data, now, now - FLastRxMsecs);
}

void TSessionRecord::Add(const char *event, const QByteArray &data, qint64 now, qint64 gapMsecs)
{
    // The clock's offset from UTC before the session's first event and before the first one
    // after a change, so that a replay waits the real time across summer time.
    const qint64 offset = FClock.UtcOffsetMsecs(now);
    if (!FZoneTold || offset != FZoneMsecs) {
        FZoneTold = true;
        FZoneMsecs = offset;
        Add(RecordEvent::Zone, FormatUtcOffset(offset), now, gapMsecs); // told: no recursion
    }
    TRecordLine line;
    line.localMsecs = now;
    line.gapMsecs = gapMsecs;
    line.event = QByteArray::fromRawData(event, qsizetype(std::strlen(event)));
    line.data = data;
    FWriter->Append(line);
}

void TSessionRecord::WriterFailed(const QByteArray &message)
{
    if (FFailed)
        return;
    FFailed = true;
    emit Failed(Cp1250("A napló nem írható: ") + ToCp1250(QString::fromLocal8Bit(message)) +
                Cp1250("\r\nA program napló nélkül fut tovább."));
}

std::unique_ptr<TRecordWriter> OpenRecord(const QString &path)
{
    auto file = std::make_unique<TAppendFile>(path);
    // After a record cut off inside a line, the new session starts on a line of its own.
    file->Write((file->EndsInsideLine() ? "\n" : "") + RecordHeader() + '\n');
    return std::make_unique<TRecordWriter>(std::move(file));
}
