#pragma once
// A medium for a session record that the test controls: it keeps what it is given, can hold
// every write until released (a stalled disk), and can fail from a given write on (a full
// disk). Writers on it run their own thread, as on a file.

#include "platform/RecordFile.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <thread>

class TRecordMedium {
public:
    TRecordMedium();

    // An output onto this medium; it may outlive the medium object.
    std::unique_ptr<TRecordOutput> Output() const;
    std::unique_ptr<TRecordWriter> Writer() const;

    QByteArray Written() const;
    int Writes() const;
    QList<std::thread::id> Threads() const;

    // From now on every write waits until Release.
    void Hold();
    void Release();
    // Until a write is waiting; false after 10 s.
    bool WaitUntilHeld() const;
    // The `write`-th write (1-based, counted from the start) and every later one fail with
    // "medium: No space left on device".
    void FailFrom(int write);

private:
    struct TState;
    class TOutput;
    std::shared_ptr<TState> FState;
};
