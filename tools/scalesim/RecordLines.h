#pragma once
// The lines of a record read from a device a block at a time, so that a record of any size
// takes the same memory; a reader may go back to any line it has passed.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

class TRecordLines {
public:
    // A longer line is passed over, not held: the record's longest honest line, a chunk of
    // 1 MiB of bytes outside printable ASCII ("#ddd" each), is what a 256000-baud line brings
    // in 40 s.
    static constexpr qsizetype MaxLineBytes = 4 * 1024 * 1024;

    // Reads `device`, open for reading; null reads as empty.
    explicit TRecordLines(std::unique_ptr<QIODevice> device);

    // The next line, its line break taken off; valid until the next call. False at the end.
    // `tooLong` tells a line of more than MaxLineBytes, whose text is left empty: it is told
    // as soon as it passes the limit, and the rest of it is passed over by the next call, so
    // that a line without end (a device that never sends a line break) is told all the same.
    bool Next(QByteArray &line, bool &tooLong);
    // Where the next line begins; after a line too long, how far it has been read.
    qint64 Offset() const { return FBufferOffset + FStart; }
    // Goes on from `offset`, the beginning of a line.
    void Seek(qint64 offset);
    // The device's reason when a read failed, which ended the lines early; empty otherwise.
    QString Failure() const { return FFailure; }

private:
    // Appends the next block to the buffer, first dropping what has been taken; false at the
    // end of the device.
    bool Fill();
    // Drops the rest of a line too long, its line break included; false when the device ends
    // first.
    bool PassOver();

    std::unique_ptr<QIODevice> FDevice;
    QByteArray FBuffer;
    qint64 FBufferOffset = 0;  // where the buffer's first byte is in the device
    qsizetype FStart = 0;      // the first byte of the buffer not yet taken
    bool FPassingOver = false; // inside a line too long, told already
    QString FFailure;
};
