#pragma once
// The serial port object for a scale behind a serial device server: "rfc2217://HOST:PORT"
// speaks Telnet with the com port option, so that the line settings and the modem lines travel
// with the bytes; "socket://HOST:PORT" carries the bytes alone, and the server's own
// configuration decides the line.
//
// Nothing here blocks the thread: the name lookup, the connect and every wait for the server
// run in the event loop, each with a bound, so the window keeps drawing and a dead host, a
// filtered port or a server that never speaks ends in a message.

#include "platform/ComPort.h"
#include "platform/NetPortName.h"
#include "platform/Rfc2217Protocol.h"

#include <QAbstractSocket>
#include <QPointer>
#include <functional>

class QTcpSocket;

class TNetComPort : public TComPort {
    Q_OBJECT
public:
    // How long the lookup and the connect may take together, and how long the server may take
    // to agree to the com port option or to answer a setting.
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int AnswerTimeoutMs = 3000;

    // `ports`: the network names this object offers as its list.
    explicit TNetComPort(const QList<QByteArray> &ports = {}, QObject *parent = nullptr);
    ~TNetComPort() override;

    QList<QByteArray> ListPorts() override;
    // A server is only known to be there by connecting to it.
    bool Present(const QByteArray &port) const override;
    TDeviceIdentity Identify(const QByteArray &port) const override;
    TDeviceLocation Locate(const TDeviceIdentity &identity) const override;
    void WatchDevices(const TDeviceIdentity &identity) override;
    void StopWatchingDevices() override;

    // Throws ESerialError with a TNetFailure when the server cannot be reached or refuses the
    // com port option.
    void Open() override;
    bool Connected() const override;
    int Write(const QByteArray &data) override;
    bool Drain() override;
    int LineMs(qsizetype count) const override;

    // Whether the open port carries the bytes alone (socket://).
    bool Raw() const { return FName.protocol == TNetProtocol::Raw; }

protected:
    void ApplySettings() override;
    void CloseDevice() override;
    qint64 BytesWaiting() const override;
    QByteArray ReadWaiting(int count) override;
    TModemLines ModemLines() const override;

private:
    void Connect();
    void Negotiate();
    void SendSettings(bool all);
    void DropWaiting();
    void Set(TRfc2217Protocol::TCommand command, quint32 value, const QByteArray &what,
             const std::function<QByteArray(quint32)> &name);
    void Send(const QByteArray &bytes);
    bool SentOrGone() const;
    void OnReadyRead();
    void OnFailure();
    void ReleaseBrokenLine();
    // Runs the event loop until `done` or `ms` have passed; false on the time-out.
    bool WaitUntil(const std::function<bool()> &done, int ms);
    ESerialError Unreachable(TNetFailure failure, const QByteArray &cause) const;

    QList<QByteArray> FPorts;
    TNetPortName FName;
    QPointer<QTcpSocket> FSocket; // child, one per open
    TRfc2217Protocol FProtocol;
    QList<TRfc2217Protocol::TAnswer> FAnswers;
    QByteArray FInbox;
    TModemLines FLines;
    bool FOpen = false;
    bool FOpening = false;
    bool FBroken = false;
    QByteArray FFailure;
};
