#include "platform/NetComPort.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

// The com port option's values for the four settings.
quint32 DataSizeValue(TDataBits bits)
{
    return quint32(bits) + 5;
}

quint32 ParityValue(TParityBits parity)
{
    return quint32(parity) + 1;
}

quint32 StopSizeValue(TStopBits bits)
{
    static const quint32 table[] = {1, 3, 2};
    return table[bits];
}

QByteArray StopSizeName(quint32 value)
{
    static const char *const names[] = {"?", "1", "2", "1.5"};
    return value <= 3 ? QByteArray(names[value]) : QByteArray::number(value);
}

QByteArray ParityValueName(quint32 value)
{
    return value >= 1 && value <= 5 ? ParityName(TParityBits(value - 1))
                                    : QByteArray::number(value);
}

// The setting among `first` to `last` whose option value is `value`; false for none.
template <typename TSetting>
bool SettingOf(quint32 value, TSetting first, TSetting last, quint32 (*valueOf)(TSetting),
               TSetting &setting)
{
    for (int s = first; s <= last; ++s) {
        if (valueOf(TSetting(s)) == value) {
            setting = TSetting(s);
            return true;
        }
    }
    return false;
}

quint32 BaudRateValue(TBaudRate rate)
{
    return quint32(BaudRateBitsPerSecond(rate));
}

// The setting that the server's answer `value` names, put into `settings`; false for a value
// the console has no name for.
bool TakeAnswer(TRfc2217Protocol::TCommand command, quint32 value, TLineSettings &settings)
{
    using P = TRfc2217Protocol;
    switch (command) {
    case P::SetBaudRate:
        return SettingOf(value, br110, br256000, BaudRateValue, settings.baudRate);
    case P::SetDataSize:
        return SettingOf(value, dbFive, dbEight, DataSizeValue, settings.dataBits);
    case P::SetParity:
        return SettingOf(value, prNone, prSpace, ParityValue, settings.parity);
    case P::SetStopSize:
        return SettingOf(value, sbOneStopBit, sbTwoStopBits, StopSizeValue, settings.stopBits);
    default:
        return false;
    }
}

// What the socket's error means for the technician.
TNetFailure FailureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return TNetFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return TNetFailure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return TNetFailure::TimedOut;
    case QAbstractSocket::RemoteHostClosedError:
        return TNetFailure::Closed;
    default:
        return TNetFailure::Other;
    }
}

constexpr int WriteSlackMs = 1000;

} // namespace

TNetComPort::TNetComPort(const QList<QByteArray> &ports, QObject *parent)
    : TComPort(parent), FPorts(ports)
{}

TNetComPort::~TNetComPort()
{
    Close();
}

QList<QByteArray> TNetComPort::ListPorts()
{
    QList<QByteArray> names = FPorts;
    std::stable_sort(names.begin(), names.end(), PortNameLess);
    return names;
}

bool TNetComPort::Present(const QByteArray &) const
{
    return true;
}

TDeviceIdentity TNetComPort::Identify(const QByteArray &) const
{
    return {};
}

TDeviceLocation TNetComPort::Locate(const TDeviceIdentity &) const
{
    return {};
}

void TNetComPort::WatchDevices(const TDeviceIdentity &) {}

void TNetComPort::StopWatchingDevices() {}

void TNetComPort::Open()
{
    if (Connected())
        return;
    // an open waits in the event loop: one asked from there meanwhile is refused, not nested
    if (FOpening)
        throw ESerialError(Port() + ": cannot connect: the port is being opened",
                           TNetFailure::Other);
    Close();
    TBusyCall busy(*this);
    FOpening = true;
    const auto opened = qScopeGuard([this] { FOpening = false; });
    QByteArray reason;
    const std::optional<TNetPortName> name = ParseNetPortName(Port(), reason);
    if (!name)
        throw ESerialError(Port() + ": " + reason, TNetFailure::BadName);
    FName = *name;
    try {
        Connect();
        if (!Raw())
            Negotiate();
        // a server that hung up while the line was being set up
        if (FBroken)
            throw Unreachable(TNetFailure::Closed, FFailure);
    } catch (const ESerialError &error) {
        CloseDevice();
        if (error.NetFailure() != TNetFailure::None)
            throw;
        throw ESerialError(error.what(), TNetFailure::SettingsRefused);
    } catch (...) {
        CloseDevice();
        throw;
    }
    FOpen = true;
    StartWatching(FLines);
}

void TNetComPort::Connect()
{
    FSocket = new QTcpSocket(this);
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(FSocket, &QTcpSocket::readyRead, this, &TNetComPort::OnReadyRead);
    connect(FSocket, &QTcpSocket::errorOccurred, this, &TNetComPort::OnFailure);
    connect(FSocket, &QTcpSocket::disconnected, this, &TNetComPort::OnFailure);
    FSocket->connectToHost(QString::fromLatin1(FName.host), FName.port);
    // the port may be closed from the event loop meanwhile (the program ending)
    const bool settled = WaitUntil(
        [this] {
            return !FSocket || FSocket->state() == QAbstractSocket::ConnectedState ||
                   FSocket->state() == QAbstractSocket::UnconnectedState;
        },
        ConnectTimeoutMs);
    if (!FSocket)
        throw Unreachable(TNetFailure::Other, "the port was closed");
    if (!settled)
        throw Unreachable(TNetFailure::TimedOut, "the connection timed out");
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        throw Unreachable(FailureOf(FSocket->error()), FSocket->errorString().toLocal8Bit());
}

// The options first; then the line as the object holds it, DTR and RTS off as on a device the
// console opens, the modem lines told as they change, and what the server held for no one
// dropped.
void TNetComPort::Negotiate()
{
    Send(FProtocol.Start());
    const bool answered = WaitUntil(
        [this] { return FProtocol.ComPortAgreed() || FProtocol.ComPortRefused() || FBroken; },
        AnswerTimeoutMs);
    if (FBroken)
        throw Unreachable(TNetFailure::Closed, FFailure);
    if (!answered)
        throw Unreachable(TNetFailure::TimedOut, "the device server did not answer");
    if (!FProtocol.ComPortAgreed())
        throw Unreachable(TNetFailure::NoRfc2217, "the server refuses the com port option");
    SendSettings(true);
    using P = TRfc2217Protocol;
    Send(P::Command(P::SetControl, P::DtrOff) + P::Command(P::SetControl, P::RtsOff) +
         P::Command(P::SetModemStateMask, 0xFF));
    DropWaiting();
}

// The server opened the device as the console connected, and what waited in it comes first:
// everything before the purge's answer is dropped, as a device's input is at its open. A server
// that does not answer the purge has what came by then dropped.
void TNetComPort::DropWaiting()
{
    using P = TRfc2217Protocol;
    FAnswers.clear();
    Send(P::Command(P::PurgeData, P::PurgeReceived));
    WaitUntil(
        [this] {
            return FBroken ||
                   std::any_of(FAnswers.cbegin(), FAnswers.cend(), [](const P::TAnswer &answer) {
                       return answer.command == P::PurgeData;
                   });
        },
        AnswerTimeoutMs);
    FInbox.clear();
}

void TNetComPort::ApplySettings()
{
    if (!Raw())
        SendSettings(false);
}

// In the order the option recommends; with `all` off only those not in force yet, so that a
// scan's step waits for no answer it does not need.
void TNetComPort::SendSettings(bool all)
{
    using P = TRfc2217Protocol;
    const TLineSettings asked = Settings();
    const TLineSettings held = InForce();
    if (all || asked.baudRate != held.baudRate)
        Set(P::SetBaudRate, BaudRateValue(asked.baudRate), "baud rate",
            [](quint32 value) { return QByteArray::number(value); });
    if (all || asked.dataBits != held.dataBits)
        Set(P::SetDataSize, DataSizeValue(asked.dataBits), "data bits",
            [](quint32 value) { return QByteArray::number(value); });
    if (all || asked.parity != held.parity)
        Set(P::SetParity, ParityValue(asked.parity), "parity", ParityValueName);
    if (all || asked.stopBits != held.stopBits)
        Set(P::SetStopSize, StopSizeValue(asked.stopBits), "stop bits", StopSizeName);
}

// Sends one setting and waits for the server's answer: the value it answers is the one in
// force, and one that is not the value asked is told.
void TNetComPort::Set(TRfc2217Protocol::TCommand command, quint32 value, const QByteArray &what,
                      const std::function<QByteArray(quint32)> &name)
{
    const auto answerOf = [&]() -> std::optional<quint32> {
        for (const TRfc2217Protocol::TAnswer &answer : std::as_const(FAnswers))
            if (answer.command == command)
                return answer.value;
        return std::nullopt;
    };
    FAnswers.clear();
    Send(TRfc2217Protocol::Command(command, value));
    const bool answered = WaitUntil([&] { return answerOf() || FBroken; }, AnswerTimeoutMs);
    if (FBroken)
        return; // the break is told once, by LineError
    if (!answered)
        throw ESerialError(Port() + ": the device server did not answer the " + what + " (" +
                           name(value) + ") in time");
    const quint32 got = *answerOf();
    TLineSettings took = InForce();
    if (TakeAnswer(command, got, took))
        Took(took);
    if (got != value)
        throw ESerialError(Port() + ": the device server set the " + what + " to " + name(got) +
                           " instead of " + name(value));
}

void TNetComPort::Send(const QByteArray &bytes)
{
    if (FSocket && !bytes.isEmpty())
        FSocket->write(bytes);
}

void TNetComPort::OnReadyRead()
{
    if (!FSocket)
        return;
    const QByteArray bytes = FSocket->readAll();
    if (Raw()) {
        FInbox += bytes;
    } else {
        const TRfc2217Protocol::TInput input = FProtocol.Feed(bytes);
        FInbox += input.data;
        FAnswers += input.answers;
        if (input.modemState) {
            using P = TRfc2217Protocol;
            const quint8 state = *input.modemState;
            FLines = {bool(state & P::CtsBit), bool(state & P::DsrBit),
                      bool(state & P::CarrierBit)};
        }
        Send(FProtocol.TakeReplies());
    }
    if (FOpen)
        Dispatch();
}

void TNetComPort::OnFailure()
{
    if (FBroken || !FSocket)
        return;
    FBroken = true;
    const TNetFailure failure = FSocket->error() == QAbstractSocket::RemoteHostClosedError ||
                                        FSocket->state() == QAbstractSocket::UnconnectedState
                                    ? TNetFailure::Closed
                                    : FailureOf(FSocket->error());
    FFailure = failure == TNetFailure::Closed ? QByteArray("the server closed the connection")
                                              : FSocket->errorString().toLocal8Bit();
    if (FOpen)
        QMetaObject::invokeMethod(this, &TNetComPort::ReleaseBrokenLine, Qt::QueuedConnection);
}

// A call of the port that is waiting lets the line go once it returns.
void TNetComPort::ReleaseBrokenLine()
{
    if (!FOpen || !FBroken)
        return;
    if (Busy()) {
        QTimer::singleShot(10, this, &TNetComPort::ReleaseBrokenLine);
        return;
    }
    if (FSocket && FSocket->bytesAvailable() > 0)
        OnReadyRead();
    const QByteArray leftover = FInbox;
    const QByteArray failure = Port() + ": " + FFailure;
    CloseDevice();
    LineBroke(failure, leftover);
}

void TNetComPort::CloseDevice()
{
    FOpen = false;
    FBroken = false;
    FFailure.clear();
    FInbox.clear();
    FAnswers.clear();
    FLines = {};
    FProtocol = TRfc2217Protocol();
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        FSocket->deleteLater();
        FSocket = nullptr;
    }
}

bool TNetComPort::Connected() const
{
    return FOpen;
}

qint64 TNetComPort::BytesWaiting() const
{
    return FInbox.size();
}

QByteArray TNetComPort::ReadWaiting(int count)
{
    const QByteArray bytes = FInbox.left(count);
    FInbox.remove(0, bytes.size());
    return bytes;
}

TModemLines TNetComPort::ModemLines() const
{
    return FLines;
}

int TNetComPort::Write(const QByteArray &data)
{
    if (!Connected() && !Breaking())
        throw ESerialError(Port() + ": cannot write: the port is not open");
    if (data.isEmpty() || !Connected() || FBroken)
        return 0;
    TBusyCall busy(*this);
    Send(Raw() ? data : TRfc2217Protocol::Data(data));
    const int timeoutMs = 1000 + 100 * int(std::min<qsizetype>(data.size(), 1 << 24));
    const bool taken = WaitUntil([this] { return SentOrGone(); }, timeoutMs);
    if (taken && !FBroken)
        return int(data.size());
    return 0;
}

bool TNetComPort::Drain()
{
    if (!Connected() || FBroken)
        return true;
    TBusyCall busy(*this);
    return WaitUntil([this] { return SentOrGone(); }, WriteSlackMs);
}

// What was written has gone to the server, or the connection has.
bool TNetComPort::SentOrGone() const
{
    return FBroken || !FSocket || FSocket->bytesToWrite() == 0;
}

int TNetComPort::LineMs(qsizetype count) const
{
    if (Raw())
        return 0;
    return CharactersMs(InForce(), count);
}

bool TNetComPort::WaitUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    // a coarse timer may end the wait up to 5 % early
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto look = [&] {
        if (done())
            loop.quit();
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, look);
    if (FSocket) {
        QObject::connect(FSocket, &QTcpSocket::readyRead, &loop, look, Qt::QueuedConnection);
        QObject::connect(FSocket, &QTcpSocket::stateChanged, &loop, look, Qt::QueuedConnection);
        QObject::connect(FSocket, &QTcpSocket::bytesWritten, &loop, look, Qt::QueuedConnection);
        QObject::connect(FSocket, &QTcpSocket::errorOccurred, &loop, look, Qt::QueuedConnection);
    }
    bound.start(ms);
    poll.start(20);
    loop.exec();
    return done();
}

ESerialError TNetComPort::Unreachable(TNetFailure failure, const QByteArray &cause) const
{
    return ESerialError(Port() + ": cannot connect: " + cause, failure);
}
