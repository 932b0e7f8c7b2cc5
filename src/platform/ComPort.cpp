#include "platform/ComPort.h"

#include <QMetaObject>
#include <algorithm>
#include <climits>

bool PortNameLess(const QByteArray &a, const QByteArray &b)
{
    return a.toUpper() < b.toUpper();
}

TComPort::TComPort(QObject *parent) : QObject(parent) {}

template <typename T> void TComPort::Change(T &field, T value)
{
    if (field == value)
        return;
    field = value; // held even when the device refuses it
    if (Connected()) {
        TBusyCall busy(*this);
        ApplySettings();
        FInForce = FSettings;
    }
}

void TComPort::SetBaudRate(TBaudRate value)
{
    Change(FSettings.baudRate, value);
}
void TComPort::SetParity(TParityBits value)
{
    Change(FSettings.parity, value);
}
void TComPort::SetDataBits(TDataBits value)
{
    Change(FSettings.dataBits, value);
}
void TComPort::SetStopBits(TStopBits value)
{
    Change(FSettings.stopBits, value);
}

void TComPort::Close()
{
    FBreaking = false;
    FBreakFailure.clear();
    FLeftover.clear();
    CloseDevice();
}

QByteArray TComPort::Read(int count)
{
    if (count <= 0)
        return {};
    QByteArray bytes;
    if (FBreaking) {
        bytes = FLeftover.left(count);
        FLeftover.remove(0, bytes.size());
    } else if (Connected()) {
        bytes = ReadWaiting(count);
    }
    FConsumed += bytes.size();
    return bytes;
}

qint64 TComPort::Waiting() const
{
    if (FBreaking)
        return FLeftover.size();
    return Connected() ? BytesWaiting() : 0;
}

TComPort::TBusyCall::TBusyCall(TComPort &port) : FPort(port)
{
    ++FPort.FBusyDepth;
}

TComPort::TBusyCall::~TBusyCall()
{
    if (--FPort.FBusyDepth > 0)
        return;
    // a write's wait reads what arrives meanwhile, and may be the only one to see it
    if (FPort.FPending || FPort.FBreaking || (FPort.Readable() && FPort.FreshBytes()))
        FPort.DispatchLater();
}

void TComPort::StartWatching(const TModemLines &lines)
{
    FInForce = FSettings;
    FReportedLines = lines;
    FConsumed = 0;
    FAnnounced = 0;
}

void TComPort::LineBroke(const QByteArray &failure, const QByteArray &leftover)
{
    if (FBreaking)
        return;
    FBreaking = true;
    FBreakFailure = failure;
    FLeftover = leftover;
    DispatchLater();
}

void TComPort::Dispatch()
{
    if (FBusyDepth > 0 || FDispatching) {
        FPending = true;
        return;
    }
    FDispatching = true;
    do {
        FPending = false;
        // lines that change while the bytes are handled belong to the next turn
        const TModemLines lines = Connected() ? ModemLines() : FReportedLines;
        if (Readable() && FreshBytes()) {
            FAnnounced = Arrived();
            emit RxChar(int(std::min<qint64>(Waiting(), INT_MAX)));
        }
        if (Connected())
            ReportModemLines(lines);
        // The toolkit may have taken in bytes while a handler ran (a write's wait, a box's
        // event loop) without a notice of their own: they are due now.
        if (Readable() && FreshBytes())
            FPending = true;
    } while (FPending && Readable());
    FDispatching = false;
    // every byte read before the break has been handed over
    if (FBreaking)
        FinishBreak();
}

void TComPort::FinishBreak()
{
    const QByteArray failure = FBreakFailure;
    Close();
    emit LineError(failure);
}

void TComPort::DispatchLater()
{
    if (FDispatchQueued)
        return;
    FDispatchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FDispatchQueued = false;
            Dispatch();
        },
        Qt::QueuedConnection);
}

void TComPort::ReportModemLines(const TModemLines &now)
{
    if (FReportedLines.cts != now.cts) {
        FReportedLines.cts = now.cts;
        emit CTSChange(now.cts);
    }
    if (FReportedLines.dsr != now.dsr) {
        FReportedLines.dsr = now.dsr;
        emit DSRChange(now.dsr);
    }
    if (FReportedLines.rlsd != now.rlsd) {
        FReportedLines.rlsd = now.rlsd;
        emit RLSDChange(now.rlsd);
    }
}
