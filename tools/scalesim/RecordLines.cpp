#include "scalesim/RecordLines.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype BlockBytes = 64 * 1024;
}

TRecordLines::TRecordLines(std::unique_ptr<QIODevice> device) : FDevice(std::move(device)) {}

bool TRecordLines::Next(QByteArray &line, bool &tooLong)
{
    tooLong = false;
    if (FPassingOver && !PassOver())
        return false;
    qsizetype searched = FStart; // no line break before it
    for (;;) {
        const qsizetype end = FBuffer.indexOf('\n', searched);
        if (end >= 0) {
            tooLong = end - FStart > MaxLineBytes;
            line = tooLong ? QByteArray()
                           : QByteArray::fromRawData(FBuffer.constData() + FStart, end - FStart);
            FStart = end + 1;
            return true;
        }
        if (FBuffer.size() - FStart > MaxLineBytes) {
            tooLong = true;
            FPassingOver = true;
            FStart = FBuffer.size();
            line = QByteArray();
            return true;
        }
        searched = FBuffer.size() - FStart;
        if (!Fill())
            break;
    }
    // the last line has no line break
    if (FStart == FBuffer.size())
        return false;
    line = QByteArray::fromRawData(FBuffer.constData() + FStart, FBuffer.size() - FStart);
    FStart = FBuffer.size();
    return true;
}

bool TRecordLines::PassOver()
{
    for (;;) {
        const qsizetype end = FBuffer.indexOf('\n', FStart);
        if (end >= 0) {
            FStart = end + 1;
            FPassingOver = false;
            return true;
        }
        FStart = FBuffer.size();
        if (!Fill())
            return false;
    }
}

void TRecordLines::Seek(qint64 offset)
{
    FPassingOver = false;
    if (offset >= FBufferOffset && offset <= FBufferOffset + FBuffer.size()) {
        FStart = qsizetype(offset - FBufferOffset);
        return;
    }
    FBuffer.resize(0);
    FStart = 0;
    FBufferOffset = offset;
    if (FDevice)
        FDevice->seek(offset);
}

bool TRecordLines::Fill()
{
    if (!FDevice)
        return false;
    const qsizetype kept = FBuffer.size() - FStart;
    if (FStart > 0)
        std::memmove(FBuffer.data(), FBuffer.constData() + FStart, size_t(kept));
    FBufferOffset += FStart;
    FStart = 0;
    FBuffer.resize(kept + BlockBytes);
    const qint64 got = FDevice->read(FBuffer.data() + kept, BlockBytes);
    if (got < 0)
        FFailure = FDevice->errorString();
    FBuffer.resize(kept + qsizetype(std::max<qint64>(got, 0)));
    return got > 0;
}
