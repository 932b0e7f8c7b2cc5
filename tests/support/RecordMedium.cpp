/*
 * Keeps one state, shared by pointer between the medium and its outputs, so an output still works
 * after the medium is gone. A write counts itself, notes its thread, signals that it is waiting,
 * sleeps while the medium is held, and then fails or appends its bytes. To stall a write, call
 * Hold before it starts, WaitUntilHeld to know it has arrived, and Release to let it go.
 */
#include "support/RecordMedium.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

struct TRecordMedium::TState {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QByteArray written;
    QList<std::thread::id> threads;
    int writes = 0;
    int failFrom = 0; // 0: none
    bool holding = false;
    bool waiting = false;
};

class TRecordMedium::TOutput final : public TRecordOutput {
public:
    explicit TOutput(std::shared_ptr<TState> state) : FState(std::move(state)) {}
    QByteArray Name() const override { return "medium"; }
    void Write(const QByteArray &bytes) override
    {
        std::unique_lock<std::mutex> lock(FState->mutex);
        // Counted before the wait and the failure check, so Writes() and Threads() include held
        // and failed writes.
        ++FState->writes;
        FState->threads.append(std::this_thread::get_id());
        FState->waiting = true;
        FState->changed.notify_all();
        // The wait gives up the mutex while it sleeps; otherwise Release and the readers would
        // block behind a held write.
        FState->changed.wait(lock, [this] { return !FState->holding; });
        FState->waiting = false;
        // With FailFrom(3), writes 1 and 2 are kept and later ones throw before their bytes are
        // appended.
        if (FState->failFrom > 0 && FState->writes >= FState->failFrom)
            throw ERecordError("medium: No space left on device");
        FState->written += bytes;
    }

private:
    std::shared_ptr<TState> FState;
};

TRecordMedium::TRecordMedium() : FState(std::make_shared<TState>()) {}

std::unique_ptr<TRecordOutput> TRecordMedium::Output() const
{
    return std::make_unique<TOutput>(FState);
}

std::unique_ptr<TRecordWriter> TRecordMedium::Writer() const
{
    return std::make_unique<TRecordWriter>(Output());
}

QByteArray TRecordMedium::Written() const
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    return FState->written;
}

int TRecordMedium::Writes() const
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    return FState->writes;
}

QList<std::thread::id> TRecordMedium::Threads() const
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    return FState->threads;
}

void TRecordMedium::Hold()
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->holding = true;
}

void TRecordMedium::Release()
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->holding = false;
    FState->changed.notify_all();
}

bool TRecordMedium::WaitUntilHeld() const
{
    std::unique_lock<std::mutex> lock(FState->mutex);
    return FState->changed.wait_for(lock, std::chrono::seconds(10),
                                    [this] { return FState->waiting; });
}

void TRecordMedium::FailFrom(int write)
{
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->failFrom = write;
}
