#include "platform/ComPort.h"

#include <QMetaObject>
#include <algorithm>
#include <climits>

TComPort::TComPort(QObject *parent) : QObject(parent) {}

template <typename T> void TComPort::Change(T &field, T value)
{
    if (field == value)
        return;
    field = value; // held even when the device refuses it
    if (Connected()) {
        TBusyCall busy(*this);
        ApplySettings();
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

QByteArray TComPort::Read(int count)
{
    if (!Connected() || count <= 0)
        return {};
    const QByteArray bytes = ReadWaiting(count);
    FConsumed += bytes.size();
    return bytes;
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
    if (FPort.FPending || (FPort.Connected() && FPort.FreshBytes()))
        FPort.DispatchLater();
}

void TComPort::StartWatching(const TModemLines &lines)
{
    FReportedLines = lines;
    FConsumed = 0;
    FAnnounced = 0;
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
        if (Connected() && FreshBytes()) {
            FAnnounced = Arrived();
            emit RxChar(int(std::min<qint64>(BytesWaiting(), INT_MAX)));
        }
        if (Connected())
            ReportModemLines(lines);
        // The toolkit may have taken in bytes while a handler ran (a write's wait, a box's
        // event loop) without a notice of their own: they are due now.
        if (Connected() && FreshBytes())
            FPending = true;
    } while (FPending && Connected());
    FDispatching = false;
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
