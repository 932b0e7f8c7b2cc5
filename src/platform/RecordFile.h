#pragma once
// Where a session record goes: a file that is only ever appended to, written through to the
// disk from a thread of its own, so that a slow or stalled disk never holds up the window.

#include "text/RecordFormat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>
#include <thread>

// A record that cannot be written: what() names the file and the system's reason.
class ERecordError : public std::runtime_error {
public:
    explicit ERecordError(const QByteArray &message) : std::runtime_error(message.toStdString()) {}
};

// What a record is written to.
class TRecordOutput {
public:
    virtual ~TRecordOutput() = default;
    // The file's path, for messages.
    virtual QByteArray Name() const = 0;
    // Returns once the bytes are on the medium. Throws ERecordError.
    virtual void Write(const QByteArray &bytes) = 0;
};

// A file opened for appending and written through: what was in it stays, and bytes are on
// the disk when Write returns, so a crash of the program or of the machine loses at most
// what was still being written.
class TAppendFile final : public TRecordOutput {
public:
    // Creates the file when it is missing; a pipe without a reader is refused at once
    // instead of waiting. Throws ERecordError.
    explicit TAppendFile(const QString &path);
    ~TAppendFile() override;
    TAppendFile(const TAppendFile &) = delete;
    TAppendFile &operator=(const TAppendFile &) = delete;

    QByteArray Name() const override { return FName; }
    void Write(const QByteArray &bytes) override;
    // Whether the file holds text whose last line has no line break: a record cut off by a
    // full disk or a machine that lost its power. False for anything else that cannot be
    // read back (a pipe, a device, a file that may only be written).
    bool EndsInsideLine() const;

private:
    ERecordError Failure() const;

    QByteArray FName;
    int FFile = -1;
};

// Hands the record's lines to an output on a thread of its own. Append puts a line into text
// and returns at once. A line after a quiet spell is written at once; what comes
// within GatherMs after a write is written together when that time is up. So a streaming
// scale costs one written-through write (a commit of the disk's journal) every GatherMs
// instead of one per chunk, and a slow medium gets fewer, larger writes.
class TRecordWriter : public QObject {
    Q_OBJECT
public:
    // More than this waiting means that the medium does not keep up: the writer fails.
    static constexpr qsizetype BacklogLimit = 16 * 1024 * 1024;
    // The longest a line waits for the lines after it; a program or machine that stops loses
    // at most this much of a stream.
    static constexpr int GatherMs = 100;
    // The longest the end waits for a stalled medium before it leaves the rest behind.
    static constexpr int CloseTimeoutMs = 3000;

    explicit TRecordWriter(std::unique_ptr<TRecordOutput> output, QObject *parent = nullptr);
    // Writes what is still queued first.
    ~TRecordWriter() override;

    // Queues the line; nothing once the writer has failed.
    void Append(const TRecordLine &line);
    QByteArray Name() const { return FName; }

signals:
    // The output failed, or fell behind by more than BacklogLimit: nothing more is written.
    // "<file>: <reason>". Once, on the thread the writer object belongs to.
    void Failed(const QByteArray &message);

private:
    struct TShared;
    static void Run(std::shared_ptr<TShared> shared);
    static void Fail(TShared &shared, const QByteArray &message);

    QByteArray FName;
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
