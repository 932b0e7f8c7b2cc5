#pragma once
// The serial port object of the console: one interface, implemented on Qt SerialPort for
// real devices and pseudo-terminals, and by an in-process virtual line for tests.
//
// Events are delivered on the thread that owns the object, one at a time; several events
// of one wake-up come in the order RxChar, CTSChange, DSRChange, RLSDChange. The rule that
// hands them over lives here, once, for every implementation.

#include "platform/DeviceIdentity.h"
#include "platform/LineSettings.h"
#include "platform/NetPortName.h"
#include "platform/PortHolders.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <functional>
#include <stdexcept>

// Why a device could not be opened, where the system tells: it is not there, this user may
// not open it, or it is no serial port (no terminal at all). Anything else (another program
// holds it, the driver refused) is Other.
enum class TOpenFailure { Other, Missing, Denied, NotSerial };

// Why a port behind a device server could not be reached, or broke; None for a device.
enum class TNetFailure {
    None,
    BadName,
    HostNotFound,
    Refused,
    TimedOut,
    Closed,
    NoRfc2217,
    SettingsRefused, // the device server did not take the line settings
    Other
};

// The serial layer's own error kind, told apart from every other error by its type.
class ESerialError : public std::runtime_error {
public:
    explicit ESerialError(const QByteArray &message, TOpenFailure failure = TOpenFailure::Other,
                          const QByteArray &group = {})
        : std::runtime_error(message.toStdString()), FFailure(failure), FGroup(group)
    {}
    // Another program holds the device: `holder`, where it is known.
    ESerialError(const QByteArray &message, const TPortHolder &holder)
        : std::runtime_error(message.toStdString()), FFailure(TOpenFailure::Other), FHolder(holder)
    {}

    // A network port that could not be reached: Other as the open failure.
    ESerialError(const QByteArray &message, TNetFailure failure)
        : std::runtime_error(message.toStdString()), FFailure(TOpenFailure::Other),
          FNetFailure(failure)
    {}

    TOpenFailure OpenFailure() const { return FFailure; }
    TNetFailure NetFailure() const { return FNetFailure; }
    // For Denied: the group whose members may open the device (empty when unknown).
    QByteArray Group() const { return FGroup; }
    // For Other: the program that holds the device, where known.
    TPortHolder Holder() const { return FHolder; }

private:
    TOpenFailure FFailure;
    TNetFailure FNetFailure = TNetFailure::None;
    QByteArray FGroup;
    TPortHolder FHolder;
};

// The modem input lines of a port.
struct TModemLines {
    bool cts = false;
    bool dsr = false;
    bool rlsd = false;

    friend bool operator==(const TModemLines &a, const TModemLines &b)
    {
        return a.cts == b.cts && a.dsr == b.dsr && a.rlsd == b.rlsd;
    }
    friend bool operator!=(const TModemLines &a, const TModemLines &b) { return !(a == b); }
};

// A write that the line is slow to take, as its waiter sees it.
struct TWriteProgress {
    qint64 total = 0;
    std::function<qint64()> taken;  // the bytes the line has taken so far
    std::function<bool()> finished; // all taken, or the line broke
    QDeadlineTimer deadline;        // its time-out
};
// Waits for such a write until it has finished, its time-out has come or the technician
// gives it up.
using TWriteWait = std::function<void(const TWriteProgress &progress)>;

// The order of a port list: ascending as text, letter case ignored ("COM10" before "COM2").
bool PortNameLess(const QByteArray &a, const QByteArray &b);

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);

    // The ports this object can open, sorted ascending as text, letter case ignored.
    virtual QList<QByteArray> ListPorts() = 0;

    QByteArray Port() const { return FPort; }
    // Only while closed.
    void SetPort(const QByteArray &name) { FPort = name; }

    // Claims the device for this program alone, applies the settings, starts watching.
    // Throws ESerialError naming the device and the system's reason; stays closed then.
    virtual void Open() = 0;
    // Aborts pending I/O and releases the device; nothing when closed. A break not yet
    // reported is dropped with it.
    void Close();
    // Open and usable: not after the line broke.
    virtual bool Connected() const = 0;
    // The line broke and has not reported it yet: the bytes read before the break are still
    // being handed over; LineError follows them.
    bool Breaking() const { return FBreaking; }
    // Whether the device `port` is there now (a USB adapter plugged in), open or not.
    virtual bool Present(const QByteArray &port) const = 0;
    // Which device `port` is now; none where the system does not tell.
    virtual TDeviceIdentity Identify(const QByteArray &port) const = 0;
    // The port where the device `identity` is now; none while it is not there, or while a twin
    // leaves it undecided.
    virtual TDeviceLocation Locate(const TDeviceIdentity &identity) const = 0;
    // Tells by DevicesChanged, from now until StopWatchingDevices, when devices come, go or
    // change where `identity` could come back.
    virtual void WatchDevices(const TDeviceIdentity &identity) = 0;
    virtual void StopWatchingDevices() = 0;

    TLineSettings Settings() const { return FSettings; }
    // The settings the open device took: a value it refused is held above, not here.
    TLineSettings InForce() const { return FInForce; }
    TBaudRate BaudRate() const { return FSettings.baudRate; }
    TParityBits Parity() const { return FSettings.parity; }
    TDataBits DataBits() const { return FSettings.dataBits; }
    TStopBits StopBits() const { return FSettings.stopBits; }

    // The value in force changes nothing. On an open port a new value goes to the device at
    // once; a value it refuses throws ESerialError and is still held by the object. On a
    // closed port the value is applied by the next Open().
    void SetBaudRate(TBaudRate value);
    void SetParity(TParityBits value);
    void SetDataBits(TDataBits value);
    void SetStopBits(TStopBits value);

    // At once, at most `count` waiting bytes.
    QByteArray Read(int count);
    // Blocks until all bytes are written or 1000 ms + 100 ms per byte have passed; returns
    // the count written, discards the rest. Throws ESerialError when the write fails or the
    // port is closed. A line that breaks under the write cuts it short: the count the line
    // took is returned, and the break is reported once, by LineError. A write still going
    // after QuietWriteMs is waited for by the owner's waiter, when it has set one, which may
    // give it up: as at its time-out, what was not sent is discarded.
    virtual int Write(const QByteArray &data) = 0;
    // A line that has not taken a write in a second is stalled: what a technician is shown.
    static constexpr int QuietWriteMs = 1000;
    // Waits until every byte written has left the line, so that none goes out at settings
    // changed after it. A line that does not take them within a second plus twice their time
    // on the line has what is left discarded, never sent late; false then.
    virtual bool Drain() = 0;
    // Milliseconds `count` characters take on the line at the settings in force; 0 on a line
    // that has no pace of its own (a pseudo-terminal).
    virtual int LineMs(qsizetype count) const = 0;
    void SetWriteWait(TWriteWait wait) { FWriteWait = std::move(wait); }

signals:
    void RxChar(int count);
    void CTSChange(bool on);
    void DSRChange(bool on);
    void RLSDChange(bool on);
    // The open line broke (device gone, hang-up): reported once, after every byte read before
    // the break has been handed over in RxChar; the port is closed by then.
    void LineError(const QByteArray &message);
    // Devices came, went or changed while watched (see WatchDevices).
    void DevicesChanged();

protected:
    // Marks a call of the port that must not be interrupted by its own events (open, a
    // setting, a write): events that arrive meanwhile are handed over once it has returned.
    class TBusyCall {
    public:
        explicit TBusyCall(TComPort &port);
        ~TBusyCall();
        TBusyCall(const TBusyCall &) = delete;
        TBusyCall &operator=(const TBusyCall &) = delete;

    private:
        TComPort &FPort;
    };

    // Sends the settings held to the open device; throws ESerialError when refused. Once all
    // went through they are in force; an implementation that sends them one by one tells
    // with Took what went through before a refusal.
    virtual void ApplySettings() = 0;
    void Took(const TLineSettings &settings) { FInForce = settings; }
    // A slow write, past its quiet wait: the owner's waiter waits it out, when there is one.
    bool HasWriteWait() const { return bool(FWriteWait); }
    void AwaitWrite(const TWriteProgress &progress) const { FWriteWait(progress); }
    bool Busy() const { return FBusyDepth > 0; }
    // Releases the device and forgets what it held; nothing when closed.
    virtual void CloseDevice() = 0;
    // Bytes received and not read yet, wherever the implementation keeps them.
    virtual qint64 BytesWaiting() const = 0;
    virtual QByteArray ReadWaiting(int count) = 0;
    // The modem lines as the device shows them now.
    virtual TModemLines ModemLines() const = 0;

    // A port that has just opened at the settings held: nothing received yet, and `lines`
    // count as reported.
    void StartWatching(const TModemLines &lines);
    // The open line broke, `failure` saying how; the implementation has released the device
    // and hands over `leftover`, the bytes it had read and not given out. They are handed
    // over first, on a later turn of the event loop; then the port reports, once.
    void LineBroke(const QByteArray &failure, const QByteArray &leftover);
    // Hands over what happened on the line: bytes first, then the modem lines in the order
    // CTS, DSR, RLSD. Never while a handler of these events or a busy call runs: the event
    // then waits for it. Whatever arrived while a handler ran is handed over right after it,
    // without waiting for another notice of the line.
    void Dispatch();
    // The same on the next turn of the event loop, for notices that come from inside a call
    // of the owner.
    void DispatchLater();

private:
    template <typename T> void Change(T &field, T value);
    // Bytes that can be read: on the open port, or those a broken line left.
    qint64 Waiting() const;
    bool Readable() const { return Connected() || FBreaking; }
    qint64 Arrived() const { return FConsumed + Waiting(); }
    bool FreshBytes() const { return Waiting() > 0 && Arrived() > FAnnounced; }
    void ReportModemLines(const TModemLines &now);
    void FinishBreak();

    QByteArray FPort = "COM1";
    TLineSettings FSettings;
    TLineSettings FInForce;
    TModemLines FReportedLines;
    // Bytes counted since the open: read by the owner, and handed over in RxChar.
    qint64 FConsumed = 0;
    qint64 FAnnounced = 0;
    int FBusyDepth = 0;
    bool FDispatching = false;
    bool FPending = false;
    bool FDispatchQueued = false;
    bool FBreaking = false;
    QByteArray FBreakFailure;
    QByteArray FLeftover;
    TWriteWait FWriteWait;
};
