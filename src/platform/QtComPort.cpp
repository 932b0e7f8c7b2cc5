#include "platform/QtComPort.h"

#include "platform/DeviceWatch.h"
#include "platform/PortClaim.h"
#include "platform/PseudoTerminal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool IsPseudoTerminal(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 && S_ISCHR(info.st_mode) &&
           PseudoTerminalDevice(info.st_rdev);
}

// USB adapters otherwise hold received bytes for up to 16 ms, which would blur the split of
// packets by idle time. Drivers without the request keep their normal mode.
void AskLowLatency(int descriptor)
{
    serial_struct serial{};
    if (::ioctl(descriptor, TIOCGSERIAL, &serial) != 0)
        return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(descriptor, TIOCSSERIAL, &serial);
}

// The system raises DTR and RTS when a device is opened; the console holds them off. A device
// without modem control has nothing to lower.
void LowerControlLines(int descriptor)
{
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(descriptor, TIOCMBIC, &bits);
}

QSerialPort::Parity QtParity(TParityBits value)
{
    static const QSerialPort::Parity table[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                QSerialPort::SpaceParity};
    return table[value];
}

QSerialPort::DataBits QtDataBits(TDataBits value)
{
    static const QSerialPort::DataBits table[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                  QSerialPort::Data7, QSerialPort::Data8};
    return table[value];
}

QSerialPort::StopBits QtStopBits(TStopBits value)
{
    static const QSerialPort::StopBits table[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    return table[value];
}

// Qt's errors that mean the open line broke; the others are results of the call that raised
// them (a refused setting, a failed open) or, like a time-out, no failure at all.
QByteArray LineFailureText(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
        return "the device is no longer available";
    case QSerialPort::ReadError:
        return "the device hung up or cannot be read";
    case QSerialPort::WriteError:
        return "the device cannot be written";
    case QSerialPort::UnknownError:
        return "the device failed";
    default:
        return {};
    }
}

// A read notice whose bytes a write's wait has already taken finds nothing, and Qt reports
// that as a read error too; only a descriptor that hung up or failed is a broken line.
bool LineBroken(int descriptor)
{
    pollfd line{descriptor, POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A drain gives the line this long beyond twice the time of what it still holds, and looks this
// often whether the driver's queue is empty.
constexpr int DrainSlackMs = 1000;
constexpr int DrainLookMs = 5;

int WriteTimeoutMs(qsizetype size)
{
    return 1000 + 100 * int(std::min<qsizetype>(size, 1 << 24));
}

QByteArray GroupName(gid_t id)
{
    group entry{};
    group *found = nullptr;
    QByteArray buffer(16384, '\0');
    if (::getgrgid_r(id, &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return {};
    return QByteArray(found->gr_name);
}

// The group of a device whose group's members may read and write it; empty otherwise (a
// device only its owner may open), where naming the group would send the technician astray.
QByteArray GroupThatMayOpen(const struct stat &info)
{
    const mode_t readWrite = S_IRGRP | S_IWGRP;
    return (info.st_mode & readWrite) == readWrite ? GroupName(info.st_gid) : QByteArray();
}

} // namespace

QByteArray DevicePath(const QByteArray &port)
{
    if (port.startsWith('/'))
        return port;
    if (port.contains('/'))
        return QFile::encodeName(QFileInfo(QFile::decodeName(port)).absoluteFilePath());
    return "/dev/" + port;
}

TQtComPort::TQtComPort(const QList<QByteArray> &ports, QObject *parent)
    : TComPort(parent), FPorts(ports), FIdentifier(std::make_unique<TDeviceIdentifier>()),
      FDeviceWatch(new TDeviceWatch(this))
{
    connect(&FSerial, &QSerialPort::errorOccurred, this, &TQtComPort::OnError);
    connect(&FSerial, &QSerialPort::readyRead, this, &TQtComPort::Dispatch);
    connect(FDeviceWatch, &TDeviceWatch::Changed, this, &TComPort::DevicesChanged);
}

TQtComPort::~TQtComPort()
{
    Close();
}

bool TQtComPort::Present(const QByteArray &port) const
{
    struct stat info {};
    return ::stat(DevicePath(port).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

TDeviceIdentity TQtComPort::Identify(const QByteArray &port) const
{
    return FIdentifier->Identify(DevicePath(port));
}

TDeviceLocation TQtComPort::Locate(const TDeviceIdentity &identity) const
{
    return FIdentifier->Locate(identity);
}

void TQtComPort::WatchDevices(const TDeviceIdentity &identity)
{
    FDeviceWatch->Start(FIdentifier->WatchFolders(identity));
}

void TQtComPort::StopWatchingDevices()
{
    FDeviceWatch->Stop();
}

void TQtComPort::SetIdentifier(std::unique_ptr<TDeviceIdentifier> identifier)
{
    FIdentifier = std::move(identifier);
}

QList<QByteArray> TQtComPort::ListPorts()
{
    QList<QByteArray> names = FPorts;
    if (names.isEmpty()) {
        const auto ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &info : ports)
            names.append(info.portName().toLocal8Bit());
    }
    std::stable_sort(names.begin(), names.end(), PortNameLess);
    return names;
}

void TQtComPort::Open()
{
    if (Connected())
        return;
    Close(); // a line that broke and has not reported yet is left behind
    TBusyCall busy(*this);
    // Nothing touches the device before it is this program's: Qt's open alone sets exclusive
    // mode and raw settings, and its close puts back the settings it found.
    Claim();
    try {
        FSerial.setPortName(QFile::decodeName(FClaim->Device()));
        if (!FSerial.open(QIODevice::ReadWrite))
            throw OpenError(Failure("cannot open"));
        Configure();
        // bytes that waited in the device before this program took it belong to no one
        FSerial.clear(QSerialPort::Input);
    } catch (...) {
        Close();
        throw;
    }
    FWatcher = new TModemLineWatcher(int(FSerial.handle()), this);
    StartWatching(FWatcher->Lines());
    connect(FWatcher, &TModemLineWatcher::Changed, this, &TQtComPort::Dispatch);
}

// Qt reports a device that is in use, one this user may not open and one that is missing
// alike: the device itself tells them apart. A file that is no terminal at all (/dev/null, a
// directory) is no serial port, whatever else is true of it.
ESerialError TQtComPort::OpenError(const QByteArray &message) const
{
    const QByteArray path = DevicePath(Port());
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return ESerialError(message, errno == ENOENT || errno == ENOTDIR ? TOpenFailure::Missing
                                                                         : TOpenFailure::Other);
    if (!S_ISCHR(info.st_mode) || FSerial.error() == QSerialPort::UnsupportedOperationError)
        return ESerialError(message, TOpenFailure::NotSerial);
    if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return ESerialError(message, TOpenFailure::Denied, GroupThatMayOpen(info));
    return ESerialError(message);
}

// The claim's lock is on the device itself, so it also covers other names of it (links) and
// holds for the superuser, whom the terminal's exclusive mode lets through.
void TQtComPort::Claim()
{
    auto claim = std::make_unique<TPortClaim>(DevicePath(Port()));
    switch (claim->Result()) {
    case TPortClaim::TResult::Taken:
        FClaim = std::move(claim);
        return;
    case TPortClaim::TResult::Held:
        throw ESerialError(Port() + ": cannot open: the device is in use by " +
                               HolderText(claim->Holder()),
                           claim->Holder());
    case TPortClaim::TResult::Failed:
        break;
    }
    const QByteArray message = Port() + ": cannot open: " + std::strerror(claim->Error());
    if (claim->Error() == ENOTTY)
        throw ESerialError(message, TOpenFailure::NotSerial);
    throw OpenError(message);
}

void TQtComPort::Configure()
{
    const int descriptor = int(FSerial.handle());
    FPseudoTerminal = IsPseudoTerminal(descriptor);
    LowerControlLines(descriptor);
    Require(FSerial.setFlowControl(QSerialPort::NoFlowControl), "cannot switch off flow control");
    ApplySettings();
    AskLowLatency(descriptor);
}

void TQtComPort::ApplySettings()
{
    ApplyLineFormat();
    KeepBytesWithLineErrors();
}

// One value after the other: the ones before a value that the device refuses are on the
// line, and are told as taken.
void TQtComPort::ApplyLineFormat()
{
    TLineSettings took = InForce();
    const auto apply = [&](bool done, const QByteArray &what, auto TLineSettings::*field) {
        Require(done, what);
        took.*field = Settings().*field;
        Took(took);
    };
    apply(FSerial.setBaudRate(BaudRateBitsPerSecond(BaudRate())),
          "cannot set the baud rate to " + BaudRateName(BaudRate()), &TLineSettings::baudRate);
    if (FPseudoTerminal && StopBits() == sbOne5StopBits)
        return;
    apply(FSerial.setStopBits(QtStopBits(StopBits())),
          "cannot set the stop bits to " + StopBitsName(StopBits()), &TLineSettings::stopBits);
    if (FPseudoTerminal)
        return;
    apply(FSerial.setDataBits(QtDataBits(DataBits())),
          "cannot set the data bits to " + DataBitsName(DataBits()), &TLineSettings::dataBits);
    apply(FSerial.setParity(QtParity(Parity())), "cannot set the parity to " + ParityName(Parity()),
          &TLineSettings::parity);
}

// Qt drops a byte that comes with a framing or parity error (IGNPAR) or replaces it (INPCK),
// as its parity setting goes: a technician on a wrong setting would see silence. With the
// three flags off the system passes such a byte on unchanged, or as NUL where the driver
// flags a break; parity checking stays off.
void TQtComPort::KeepBytesWithLineErrors()
{
    const int descriptor = int(FSerial.handle());
    const tcflag_t dropOrMark = IGNPAR | INPCK | PARMRK;
    termios line{};
    bool done = ::tcgetattr(descriptor, &line) == 0;
    if (done && (line.c_iflag & dropOrMark) == 0)
        return;
    line.c_iflag &= ~dropOrMark;
    done = done && ::tcsetattr(descriptor, TCSANOW, &line) == 0;
    if (!done)
        throw ESerialError(
            Port() + ": cannot keep bytes with line errors: " + QByteArray(std::strerror(errno)));
}

// A call that fails because the line broke under it is no failure of its own: the break is
// reported once, by LineError.
void TQtComPort::Require(bool done, const QByteArray &what)
{
    if (!done && !FBroken)
        throw ESerialError(Failure(what));
}

QByteArray TQtComPort::Failure(const QByteArray &what) const
{
    return Port() + ": " + what + ": " + FSerial.errorString().toLocal8Bit();
}

void TQtComPort::StopWatching()
{
    if (!FWatcher)
        return;
    FWatcher->Stop();
    FWatcher->disconnect(this);
    FWatcher->deleteLater();
    FWatcher = nullptr;
}

void TQtComPort::CloseDevice()
{
    StopWatching();
    FBroken = false;
    if (FSerial.isOpen()) {
        // the device is this program's while it is open: its queues are ours to drop
        FSerial.clear();
        FSerial.close();
    }
    FClaim.reset();
}

bool TQtComPort::Connected() const
{
    return FSerial.isOpen();
}

qint64 TQtComPort::BytesWaiting() const
{
    return FSerial.bytesAvailable();
}

QByteArray TQtComPort::ReadWaiting(int count)
{
    return FSerial.read(count);
}

TModemLines TQtComPort::ModemLines() const
{
    return FWatcher ? FWatcher->Lines() : TModemLines{};
}

int TQtComPort::Write(const QByteArray &data)
{
    if (!Connected() && !Breaking())
        throw ESerialError(Port() + ": cannot write: the port is not open");
    if (data.isEmpty() || !Connected() || FBroken)
        return 0;
    const int sent = WriteAndWait(data);
    if (FReleaseAfterWrite)
        ReleaseBrokenLine();
    return sent;
}

int TQtComPort::WriteAndWait(const QByteArray &data)
{
    TBusyCall busy(*this);
    const QDeadlineTimer deadline(WriteTimeoutMs(data.size()));
    if (FSerial.write(data) != data.size()) {
        Require(false, "cannot write");
        return 0;
    }
    // A line takes a query at once as a rule; one that does not is waited for where the
    // technician can give it up, while Qt goes on writing from its event loop.
    WaitWritten(QDeadlineTimer(std::min<qint64>(QuietWriteMs, deadline.remainingTime())));
    const auto finished = [this] { return FSerial.bytesToWrite() == 0 || FBroken; };
    const auto taken = [this, size = data.size()] { return size - FSerial.bytesToWrite(); };
    if (!finished() && !deadline.hasExpired() && HasWriteWait())
        AwaitWrite({data.size(), taken, finished, deadline});
    else
        WaitWritten(deadline);
    if (finished())
        return int(taken());
    // what the line did not take in time is dropped, never sent late; what the driver still
    // held goes with it
    const qint64 sent = taken() - OutputQueued();
    FSerial.clear(QSerialPort::Output);
    return int(std::max<qint64>(0, sent));
}

bool TQtComPort::Drain()
{
    if (!Connected() || FBroken)
        return true;
    TBusyCall busy(*this);
    const qint64 queued = FSerial.bytesToWrite() + OutputQueued();
    const QDeadlineTimer deadline(DrainSlackMs + 2 * qint64(LineMs(queued)));
    WaitWritten(deadline);
    while (OutputQueued() > 0 && !deadline.hasExpired() && !FBroken)
        ::usleep(DrainLookMs * 1000);
    if (FBroken)
        return true;
    if (FSerial.bytesToWrite() > 0 || OutputQueued() > 0) {
        // the line took nothing in time: what is left would go out at the next settings
        FSerial.clear(QSerialPort::Output);
        return false;
    }
    // The driver's queue is empty; the adapter's own transmit buffer goes out at the line's
    // pace, and the kernel bounds that wait by the buffer's size.
    ::tcdrain(int(FSerial.handle()));
    return true;
}

// A pseudo-terminal hands bytes over at once, whatever its baud rate.
int TQtComPort::LineMs(qsizetype count) const
{
    if (FPseudoTerminal)
        return 0;
    return CharactersMs(InForce(), count);
}

// Qt returns from a wait after every chunk the driver takes, so wait on what remains.
void TQtComPort::WaitWritten(const QDeadlineTimer &until)
{
    while (FSerial.bytesToWrite() > 0 && !until.hasExpired() && !FBroken) {
        const bool progressed = FSerial.waitForBytesWritten(int(until.remainingTime()));
        if (!progressed && FSerial.error() == QSerialPort::TimeoutError)
            FSerial.clearError();
        else
            Require(progressed, "cannot write");
    }
}

// Bytes written to the driver that it has not sent yet.
qint64 TQtComPort::OutputQueued() const
{
    int queued = 0;
    return ::ioctl(int(FSerial.handle()), TIOCOUTQ, &queued) == 0 ? queued : 0;
}

void TQtComPort::OnError(QSerialPort::SerialPortError error)
{
    const QByteArray text = LineFailureText(error);
    // Qt may report one failure more than once; only the first counts
    if (text.isEmpty() || FBroken || !FSerial.isOpen())
        return;
    if (error == QSerialPort::ReadError && !LineBroken(int(FSerial.handle()))) {
        FSerial.clearError();
        return;
    }
    FBroken = true;
    FFailure = Port() + ": " + text;
    // Closing inside Qt's own notification is not safe: release on the next turn of the loop.
    QMetaObject::invokeMethod(this, &TQtComPort::ReleaseBrokenLine, Qt::QueuedConnection);
}

// A hung-up device keeps waking its reader until it is closed: close it now, keeping what
// Qt had read for the owner. A write waiting in an event loop of its own lets go of the
// device itself, once it is done with it.
void TQtComPort::ReleaseBrokenLine()
{
    FReleaseAfterWrite = Busy();
    if (FReleaseAfterWrite || !FBroken || !FSerial.isOpen())
        return;
    const QByteArray leftover = FSerial.readAll();
    CloseDevice();
    LineBroke(FFailure, leftover);
}
