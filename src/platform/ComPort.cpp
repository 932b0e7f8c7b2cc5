#include "platform/ComPort.h"

TComPort::TComPort(QObject *parent) : QObject(parent) {}

template <typename T> void TComPort::Change(T &field, T value)
{
    if (field == value)
        return;
    field = value; // held even when the device refuses it
    if (Connected())
        ApplySettings();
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
