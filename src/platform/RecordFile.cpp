#include "platform/RecordFile.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strerror is not safe on two threads at once; the writer's thread uses this.
QByteArray SystemReason(int error)
{
    char buffer[256];
    return QByteArray(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace

TAppendFile::TAppendFile(const QString &path) : FName(QFile::encodeName(path))
{
    FFile =
        ::open(FName.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_DSYNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (FFile < 0)
        throw Failure();
    // Non-blocking only for the open: writes wait for the medium, on the writer's thread.
    const int flags = ::fcntl(FFile, F_GETFL);
    if (flags < 0 || ::fcntl(FFile, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const ERecordError error = Failure();
        ::close(FFile);
        throw error;
    }
}

TAppendFile::~TAppendFile()
{
    if (FFile >= 0)
        ::close(FFile);
}

void TAppendFile::Write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(FFile, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Failure();
        done += written;
    }
}

bool TAppendFile::EndsInsideLine() const
{
    struct stat info {};
    if (::fstat(FFile, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return false;
    const int reader = ::open(FName.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (reader < 0)
        return false;
    char last = '\n';
    const bool read = ::pread(reader, &last, 1, info.st_size - 1) == 1;
    ::close(reader);
    return read && last != '\n';
}

ERecordError TAppendFile::Failure() const
{
    return ERecordError(FName + ": " + SystemReason(errno));
}

struct TRecordWriter::TShared {
    std::unique_ptr<TRecordOutput> output;
    std::mutex mutex;
    std::condition_variable wake;     // bytes or the end, for the thread
    std::condition_variable finished; // the thread is done, for the end
    QByteArray queued;                // the lines' text
    bool stopping = false;
    bool failed = false;
    bool done = false;
    TRecordWriter *owner = nullptr; // cleared by the owner's end: no report after it
};

TRecordWriter::TRecordWriter(std::unique_ptr<TRecordOutput> output, QObject *parent)
    : QObject(parent), FName(output->Name()), FShared(std::make_shared<TShared>())
{
    FShared->output = std::move(output);
    FShared->owner = this;
    FThread = std::thread(&TRecordWriter::Run, FShared);
}

TRecordWriter::~TRecordWriter()
{
    std::unique_lock<std::mutex> lock(FShared->mutex);
    FShared->owner = nullptr;
    FShared->stopping = true;
    FShared->wake.notify_one();
    const bool ended = FShared->finished.wait_for(lock, std::chrono::milliseconds(CloseTimeoutMs),
                                                  [this] { return FShared->done; });
    lock.unlock();
    // A medium that hangs keeps its write; the program does not wait for it.
    if (ended)
        FThread.join();
    else
        FThread.detach();
}

void TRecordWriter::Append(const TRecordLine &line)
{
    std::unique_lock<std::mutex> lock(FShared->mutex);
    if (FShared->failed)
        return;
    if (FShared->queued.size() > BacklogLimit) {
        Fail(*FShared, FName + ": the disk does not keep up, " +
                           QByteArray::number(FShared->queued.size()) + " bytes are waiting");
        return;
    }
    const bool wasEmpty = FShared->queued.isEmpty();
    // Straight into the queue: the thread holds the lock only to take the queue away.
    AppendRecordLine(FShared->queued, line);
    lock.unlock();
    // The thread looks at the queue again before it sleeps, so one wake per batch will do.
    if (wasEmpty)
        FShared->wake.notify_one();
}

// With the mutex held.
void TRecordWriter::Fail(TShared &shared, const QByteArray &message)
{
    shared.failed = true;
    shared.queued.clear();
    if (TRecordWriter *owner = shared.owner)
        QMetaObject::invokeMethod(
            owner, [owner, message] { emit owner->Failed(message); }, Qt::QueuedConnection);
}

void TRecordWriter::Run(std::shared_ptr<TShared> shared)
{
    using TClock = std::chrono::steady_clock;
    const auto gather = std::chrono::milliseconds(GatherMs);
    auto lastWrite = TClock::now() - gather;
    // The queue and this buffer take turns and keep their room, so that a stream of lines
    // allocates nothing.
    QByteArray batch;
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->wake.wait(
            lock, [&] { return shared->failed || shared->stopping || !shared->queued.isEmpty(); });
        shared->wake.wait_until(lock, lastWrite + gather,
                                [&] { return shared->failed || shared->stopping; });
        if (shared->failed || shared->queued.isEmpty())
            break;
        batch.resize(0);
        batch.swap(shared->queued);
        lock.unlock();
        try {
            shared->output->Write(batch);
            lastWrite = TClock::now();
            lock.lock();
        } catch (const ERecordError &error) {
            lock.lock();
            Fail(*shared, error.what());
        }
    }
    shared->done = true;
    shared->finished.notify_all();
}
