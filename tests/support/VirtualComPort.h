#pragma once
// An in-process serial line for tests: a registry of virtual devices owned by the test, and a
// port object that opens them. Whatever a pseudo-terminal cannot show (parity, data bits,
// modem lines, refused settings, stalled or failing writes) is driven from here.

#include "platform/ComPort.h"
#include "scalesim/ScaleSimulator.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>

class TVirtualComPort;

// The far side of one virtual port: the test itself, or a simulated scale.
class TVirtualDevice : public QObject {
    Q_OBJECT
public:
    explicit TVirtualDevice(const QByteArray &name, QObject *parent = nullptr);
    ~TVirtualDevice() override;

    QByteArray Name() const { return FName; }
    bool Claimed() const { return FOwner != nullptr; }
    // The settings in force on the line: the ones the port last got through to it.
    TLineSettings Line() const { return FLine; }
    int SettingsApplied() const { return FSettingsApplied; }
    // Settings that changed while bytes written before them had not been drained: they would
    // have gone out garbled at the new settings.
    int UndrainedChanges() const { return FUndrainedChanges; }
    bool Dtr() const { return FDtr; }
    bool Rts() const { return FRts; }

    // Bytes for the console, cut to the data bits of the line.
    void Inject(const QByteArray &bytes);
    // The same without a notice of their own: bytes the serial layer took in silently, as
    // Qt's port does while it waits for a write inside its own read notice.
    void InjectUnannounced(const QByteArray &bytes);
    // What the console wrote, cut to the data bits of the line; Take empties it.
    QByteArray Written() const { return FWritten; }
    QByteArray TakeWritten();

    void SetCts(bool on);
    void SetDsr(bool on);
    void SetRlsd(bool on);
    TModemLines Lines() const { return FLines; }

    // Settings the device refuses from now on, on open and while open.
    void Refuse(TBaudRate value) { FRefusedBaud.insert(value); }
    void Refuse(TParityBits value) { FRefusedParity.insert(value); }
    void Refuse(TDataBits value) { FRefusedData.insert(value); }
    void Refuse(TStopBits value) { FRefusedStop.insert(value); }
    // Each write takes at most `count` bytes; a longer one stalls until its time-out.
    // Negative: no limit.
    void SetWriteLimit(int count) { FWriteLimit = count; }
    // Only members of `group` may open the device, and the test is none of them.
    void Deny(const QByteArray &group) { FDeniedTo = group; }
    // Every write fails.
    void SetWriteFailure(bool on) { FWriteFailure = on; }
    // Runs while the console writes, with the bytes the line took: a peer that keeps
    // talking meanwhile injects here.
    void SetWriteReaction(std::function<void(const QByteArray &written)> reaction)
    {
        FWriteReaction = std::move(reaction);
    }
    // Which device this is; by default a USB adapter whose serial number is its name, so that
    // a device added again under its name is the same device.
    TDeviceIdentity Identity() const { return FIdentity; }
    void SetIdentity(const TDeviceIdentity &identity) { FIdentity = identity; }
    // Runs at the end of each open that claims the device, once the port is watching it: a
    // device that drops away at once removes itself here.
    void SetOpenReaction(std::function<void()> reaction) { FOpenReaction = std::move(reaction); }
    // How often a port tried to open it, refused or not.
    int OpenAttempts() const { return FOpenAttempts; }
    // Lets members of every group open it again (udev's rules applied).
    void Allow() { FDeniedTo = QByteArray(); }
    // The device drops away under an open port: the port hands over what was waiting,
    // reports once and ends closed. The device itself stays and can be opened again.
    void HangUp();
    // A simulated scale answers on this line from now on, at `config.line`.
    void AttachScale(const TScaleConfig &config);
    TScaleSimulator *Scale() const { return FScale.get(); }
    // The scale's log lines.
    QList<QByteArray> ScaleLog() const { return FScaleLog; }

signals:
    // Something for the port's owner: bytes, line changes, a hang-up.
    void Changed();

private:
    friend class TVirtualComPort;

    void Claim(TVirtualComPort *owner);
    void Release();
    bool Refuses(const TLineSettings &settings, QByteArray &what) const;
    void SetLine(const TLineSettings &line);
    void Accept(const QByteArray &bytes);
    QByteArray TakeReceived(int count);
    void SetModemLine(bool TModemLines::*line, bool on);
    double NowMs() const { return double(FClock.nsecsElapsed()) / 1e6; }
    void TickScale();

    QByteArray FName;
    TDeviceIdentity FIdentity;
    TVirtualComPort *FOwner = nullptr;
    TLineSettings FLine;
    int FSettingsApplied = 0;
    bool FUndrained = false;
    int FUndrainedChanges = 0;
    bool FDtr = false;
    bool FRts = false;
    QByteArray FReceived; // waiting for the console
    QByteArray FWritten;
    TModemLines FLines;
    std::set<TBaudRate> FRefusedBaud;
    std::set<TParityBits> FRefusedParity;
    std::set<TDataBits> FRefusedData;
    std::set<TStopBits> FRefusedStop;
    int FWriteLimit = -1;
    bool FWriteFailure = false;
    QByteArray FDeniedTo;
    std::function<void(const QByteArray &)> FWriteReaction;
    std::function<void()> FOpenReaction;
    int FOpenAttempts = 0;
    bool FHungUp = false;
    std::unique_ptr<TScaleSimulator> FScale;
    QList<QByteArray> FScaleLog;
    QElapsedTimer FClock;
    QTimer FScaleTimer;
};

// The devices of one test, by name.
class TVirtualPortRegistry {
public:
    TVirtualDevice *Add(const QByteArray &name);
    TVirtualDevice *Find(const QByteArray &name) const;
    // Pulled out: an open port on it hands over what the device held, reports a line error
    // and ends closed.
    void Remove(const QByteArray &name);
    QList<QByteArray> Names() const;
    // Tells the ports that watch devices that something changed (an identity, a permission),
    // as a device node's change is seen; Add and Remove tell by themselves.
    void Touch();

private:
    friend class TVirtualComPort;

    std::map<QByteArray, std::unique_ptr<TVirtualDevice>> FDevices;
    std::set<TVirtualComPort *> FWatchers;
};

class TVirtualComPort : public TComPort {
    Q_OBJECT
public:
    explicit TVirtualComPort(TVirtualPortRegistry &registry, QObject *parent = nullptr);
    ~TVirtualComPort() override;

    QList<QByteArray> ListPorts() override;
    bool Present(const QByteArray &port) const override { return FRegistry.Find(port); }
    TDeviceIdentity Identify(const QByteArray &port) const override;
    TDeviceLocation Locate(const TDeviceIdentity &identity) const override;
    void WatchDevices(const TDeviceIdentity &identity) override;
    void StopWatchingDevices() override;
    bool WatchingDevices() const
    {
        return FRegistry.FWatchers.count(const_cast<TVirtualComPort *>(this)) > 0;
    }
    void Open() override;
    bool Connected() const override { return FDevice != nullptr; }
    int Write(const QByteArray &data) override;
    // The virtual line takes each write at once: the drain only marks it as gone.
    bool Drain() override;
    int LineMs(qsizetype) const override { return 0; }

    TVirtualDevice *Device() const { return FDevice; }
    // Replaces the registry's names as the port list, as `ks --port` does; they stay listed
    // whether their devices are there or not.
    void SetGivenPorts(const QList<QByteArray> &ports) { FGivenPorts = ports; }

protected:
    void ApplySettings() override;
    void CloseDevice() override;
    qint64 BytesWaiting() const override;
    QByteArray ReadWaiting(int count) override;
    TModemLines ModemLines() const override;

private:
    friend class TVirtualDevice;

    void Detach();
    // The device hung up or is going away: what it holds for the console is handed over,
    // then the break is reported.
    void Break();
    void DeviceChanged();

    TVirtualPortRegistry &FRegistry;
    QList<QByteArray> FGivenPorts;
    TVirtualDevice *FDevice = nullptr;
};
