/*
 * Joins a port object to an in-memory device from a registry, so both ends of a serial line live
 * in one process. A write passes through Accept to the written buffer, an attached scale and the
 * test's reaction; injected bytes wait in the device until a queued Changed makes the port
 * dispatch them or break. An open port and its device point at each other, so Claim and Release on
 * one side must stay paired with Open and Detach on the other. The registry must outlive its
 * ports, which keep a reference to it.
 */
#include "support/VirtualComPort.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int ScaleTickMs = 5;
constexpr int BurstChunk = 1024;

// The enum values serve as numbers here: data bits count up from 5, so value 3 means 8, and stop
// bits index a table of tenths, so value 1 gives 15, one and a half bits.
TSimLine SimLine(const TLineSettings &settings)
{
    static const int stopTenths[] = {10, 15, 20};
    return {BaudRateBitsPerSecond(settings.baudRate), ParityName(settings.parity).at(0),
            5 + int(settings.dataBits), stopTenths[settings.stopBits]};
}

QByteArray CutToDataBits(const QByteArray &bytes, TDataBits dataBits)
{
    // Seven data bits give the mask 0x7F, so 0xC1 comes out as 0x41; eight give 0xFF and change
    // nothing.
    const char mask = char((1 << (5 + int(dataBits))) - 1);
    QByteArray out = bytes;
    for (char &byte : out)
        byte &= mask;
    return out;
}

} // namespace

TVirtualDevice::TVirtualDevice(const QByteArray &name, QObject *parent)
    : QObject(parent), FName(name)
{
    FIdentity.kind = TDeviceIdentity::TKind::UsbSerial;
    FIdentity.vendor = "1209";
    FIdentity.product = "5ca1";
    FIdentity.serial = name;
    FIdentity.interface = "00";
    FClock.start();
    connect(&FScaleTimer, &QTimer::timeout, this, &TVirtualDevice::TickScale);
}

TVirtualDevice::~TVirtualDevice()
{
    // Breaks the open port while the members still exist: the port takes the waiting bytes from
    // here and drops its pointer, which would otherwise dangle.
    if (FOwner)
        FOwner->Break();
}

void TVirtualDevice::Claim(TVirtualComPort *owner)
{
    FOwner = owner;
    FHungUp = false;
    // Bytes of an earlier session must not reach the new owner; FWritten is kept, so the test can
    // still read what was written before a reopen.
    FReceived.clear();
    // the system raises both control lines when a device is opened
    FDtr = true;
    FRts = true;
}

void TVirtualDevice::Release()
{
    FOwner = nullptr;
    FReceived.clear();
    FUndrained = false; // a close lets what was written go out at the settings it had
    FDtr = false;
    FRts = false;
}

// Reports only the first refused setting, in the order baud rate, parity, data bits, stop bits;
// `what` is left alone when nothing is refused.
bool TVirtualDevice::Refuses(const TLineSettings &settings, QByteArray &what) const
{
    if (FRefusedBaud.count(settings.baudRate))
        what = "the baud rate " + BaudRateName(settings.baudRate);
    else if (FRefusedParity.count(settings.parity))
        what = "the parity " + ParityName(settings.parity);
    else if (FRefusedData.count(settings.dataBits))
        what = "the data bits " + DataBitsName(settings.dataBits);
    else if (FRefusedStop.count(settings.stopBits))
        what = "the stop bits " + StopBitsName(settings.stopBits);
    else
        return false;
    return true;
}

void TVirtualDevice::SetLine(const TLineSettings &line)
{
    // Applying the same settings again is harmless and not counted. The mark stays set after a
    // change, so each further change counts too until Drain or Release clears it.
    if (FUndrained && line != FLine)
        ++FUndrainedChanges;
    FLine = line;
    ++FSettingsApplied;
    if (FScale)
        FScale->SetPeerLine(SimLine(FLine), NowMs());
}

void TVirtualDevice::Inject(const QByteArray &bytes)
{
    if (!FOwner || FHungUp || bytes.isEmpty())
        return; // nobody listens: the bytes are lost, as on a real line
    // Cut at the settings in force on arrival; a later change of the line does not alter bytes
    // already waiting.
    FReceived += CutToDataBits(bytes, FLine.dataBits);
    emit Changed();
}

void TVirtualDevice::InjectUnannounced(const QByteArray &bytes)
{
    if (FOwner && !FHungUp)
        FReceived += CutToDataBits(bytes, FLine.dataBits);
}

QByteArray TVirtualDevice::TakeWritten()
{
    QByteArray written;
    written.swap(FWritten);
    return written;
}

void TVirtualDevice::Accept(const QByteArray &bytes)
{
    const QByteArray sent = CutToDataBits(bytes, FLine.dataBits);
    // Stored before the scale and the reaction run, so a reaction can already fetch these bytes
    // with TakeWritten.
    FWritten += sent;
    FUndrained = FUndrained || !sent.isEmpty();
    if (FScale)
        FScale->Receive(sent.toStdString(), NowMs());
    if (FWriteReaction)
        FWriteReaction(sent);
}

QByteArray TVirtualDevice::TakeReceived(int count)
{
    // Gives fewer bytes when fewer are waiting, and removes exactly as many as it gives.
    const QByteArray taken = FReceived.left(count);
    FReceived.remove(0, taken.size());
    return taken;
}

// The member pointer lets the three setters share one rule: no notice without a change. Without an
// owner the new state is still kept, and the next Open starts watching from it.
void TVirtualDevice::SetModemLine(bool TModemLines::*line, bool on)
{
    if (FLines.*line == on)
        return;
    FLines.*line = on;
    if (FOwner)
        emit Changed();
}

void TVirtualDevice::SetCts(bool on)
{
    SetModemLine(&TModemLines::cts, on);
}
void TVirtualDevice::SetDsr(bool on)
{
    SetModemLine(&TModemLines::dsr, on);
}
void TVirtualDevice::SetRlsd(bool on)
{
    SetModemLine(&TModemLines::rlsd, on);
}

void TVirtualDevice::HangUp()
{
    if (!FOwner || FHungUp)
        return;
    // Only marks the device; the port breaks when the queued notice arrives. Until then injected
    // bytes are dropped and writes take nothing.
    FHungUp = true;
    emit Changed();
}

void TVirtualDevice::AttachScale(const TScaleConfig &config)
{
    // Both callbacks capture this device, which owns the simulator and so outlives it.
    FScale = std::make_unique<TScaleSimulator>(
        config, [this](const std::string &bytes) { Inject(QByteArray::fromStdString(bytes)); },
        [this](const std::string &line) { FScaleLog.append(QByteArray::fromStdString(line)); });
    FScale->Start(NowMs());
    FScale->SetPeerLine(SimLine(FLine), NowMs());
    // The timer is needed only for output that comes by itself; what the console writes reaches
    // the scale through Accept.
    if (FScale->NextDueMs() >= 0 || config.burst != TBurstKind::None)
        FScaleTimer.start(ScaleTickMs);
}

void TVirtualDevice::TickScale()
{
    const double now = NowMs();
    if (FScale->HangUpDue(now)) {
        // Stopped first so that the hang-up happens once. Reopening the device does not start the
        // timer again; only AttachScale does.
        FScaleTimer.stop();
        FScale->LogHangUp(now);
        HangUp();
        return;
    }
    FScale->Tick(now);
    if (FScale->Config().burst != TBurstKind::None)
        Inject(QByteArray::fromStdString(FScale->Burst(BurstChunk)));
}

TVirtualDevice *TVirtualPortRegistry::Add(const QByteArray &name)
{
    // For a new name the lookup inserts an empty pointer, filled below. A known name gives back
    // its existing device with its state, and the watchers hear nothing.
    auto &device = FDevices[name];
    if (!device) {
        device = std::make_unique<TVirtualDevice>(name);
        Touch();
    }
    return device.get();
}

TVirtualDevice *TVirtualPortRegistry::Find(const QByteArray &name) const
{
    const auto found = FDevices.find(name);
    return found == FDevices.end() ? nullptr : found->second.get();
}

void TVirtualPortRegistry::Remove(const QByteArray &name)
{
    // Erasing destroys the device, whose destructor breaks any port open on it; the watchers are
    // told afterwards.
    FDevices.erase(name);
    Touch();
}

// A node's change reaches a watcher on a later turn of its loop, as inotify's notice does.
void TVirtualPortRegistry::Touch()
{
    // The port is the timer's context object, so a notice still pending when the port is destroyed
    // is dropped.
    for (TVirtualComPort *port : FWatchers)
        QTimer::singleShot(0, port, [port] {
            // Asked again because the port may have stopped watching between Touch and this turn.
            if (port->WatchingDevices())
                emit port->DevicesChanged();
        });
}

QList<QByteArray> TVirtualPortRegistry::Names() const
{
    QList<QByteArray> names;
    for (const auto &entry : FDevices)
        names.append(entry.first);
    return names;
}

TVirtualComPort::TVirtualComPort(TVirtualPortRegistry &registry, QObject *parent)
    : TComPort(parent), FRegistry(registry)
{}

TVirtualComPort::~TVirtualComPort()
{
    // Leaves the watcher set so that a later Touch does not reach a dead port. Both calls belong
    // here, since a base destructor could no longer reach this class's overrides.
    StopWatchingDevices();
    Close();
}

// As the system tells it: with whether another device of the same make is there too.
TDeviceIdentity TVirtualComPort::Identify(const QByteArray &port) const
{
    const TVirtualDevice *device = FRegistry.Find(port);
    if (!device)
        return {};
    TDeviceIdentity identity = device->Identity();
    int carriers = 0;
    // The device is in this loop too, so one carrier means it is alone and two or more mean it has
    // a twin.
    for (const auto &entry : FRegistry.FDevices)
        carriers += entry.second->Identity().SameModel(identity);
    identity.twinned = carriers > 1;
    return identity;
}

TDeviceLocation TVirtualComPort::Locate(const TDeviceIdentity &identity) const
{
    QList<TPresentDevice> present;
    for (const auto &entry : FRegistry.FDevices)
        present << TPresentDevice{entry.first, entry.second->Identity()};
    return ChooseDevice(identity, present);
}

void TVirtualComPort::WatchDevices(const TDeviceIdentity &)
{
    FRegistry.FWatchers.insert(this);
}

void TVirtualComPort::StopWatchingDevices()
{
    FRegistry.FWatchers.erase(this);
}

QList<QByteArray> TVirtualComPort::ListPorts()
{
    QList<QByteArray> names = FGivenPorts.isEmpty() ? FRegistry.Names() : FGivenPorts;
    std::stable_sort(names.begin(), names.end(), PortNameLess);
    return names;
}

void TVirtualComPort::Open()
{
    if (Connected())
        return;
    TVirtualDevice *device = FRegistry.Find(Port());
    if (!device)
        throw ESerialError(Port() + ": cannot open: no such device", TOpenFailure::Missing);
    // Counted before the checks, so refused attempts show as well. Each check throws before Claim,
    // which leaves the device free after a failed open.
    ++device->FOpenAttempts;
    // Null means that everyone may open it, the state that Allow restores.
    if (!device->FDeniedTo.isNull())
        throw ESerialError(Port() + ": cannot open: permission denied", TOpenFailure::Denied,
                           device->FDeniedTo);
    if (device->Claimed())
        throw ESerialError(Port() + ": cannot open: the device is in use by another program");
    QByteArray refused;
    if (device->Refuses(Settings(), refused))
        throw ESerialError(Port() + ": cannot set " + refused + ": the device refuses it");
    device->Claim(this);
    FDevice = device;
    FDevice->SetLine(Settings());
    // Claim has just raised both lines; lowering them here makes a freshly opened port start with
    // both off.
    FDevice->FDtr = false;
    FDevice->FRts = false;
    StartWatching(FDevice->FLines);
    // the line's news reach the owner on the next turn of the loop, as from a real device
    connect(FDevice, &TVirtualDevice::Changed, this, &TVirtualComPort::DeviceChanged,
            Qt::QueuedConnection);
    // a copy: the reaction may remove the device that holds it
    const std::function<void()> reaction = FDevice->FOpenReaction;
    // Nothing may use FDevice after this call: a reaction that removes the device has already run
    // Break and left the pointer null.
    if (reaction)
        reaction();
}

void TVirtualComPort::CloseDevice()
{
    if (!FDevice)
        return;
    // Release comes first because Detach clears the pointer it needs.
    FDevice->Release();
    Detach();
}

// Hung up or pulled out while open: the device is let go at once, and the bytes it held
// follow on the owner's next turn, then the report.
void TVirtualComPort::Break()
{
    if (!FDevice)
        return;
    // Taken before CloseDevice, whose Release empties the buffer and would lose these bytes.
    const QByteArray leftover = FDevice->TakeReceived(int(FDevice->FReceived.size()));
    CloseDevice();
    LineBroke(Port() + ": the device is no longer available", leftover);
}

void TVirtualComPort::Detach()
{
    if (!FDevice)
        return;
    disconnect(FDevice, nullptr, this, nullptr);
    FDevice = nullptr;
}

void TVirtualComPort::ApplySettings()
{
    QByteArray refused;
    // A refusal throws before SetLine, so the line keeps its former settings and SettingsApplied
    // does not grow.
    if (FDevice->Refuses(Settings(), refused))
        throw ESerialError(Port() + ": cannot set " + refused + ": the device refuses it");
    FDevice->SetLine(Settings());
}

qint64 TVirtualComPort::BytesWaiting() const
{
    return FDevice ? FDevice->FReceived.size() : 0;
}

QByteArray TVirtualComPort::ReadWaiting(int count)
{
    return FDevice->TakeReceived(count);
}

TModemLines TVirtualComPort::ModemLines() const
{
    return FDevice ? FDevice->FLines : TModemLines{};
}

bool TVirtualComPort::Drain()
{
    if (FDevice)
        FDevice->FUndrained = false;
    return true;
}

// Returns how many bytes the line took, which may be fewer than given. With a limit of 4 and 10
// bytes, 4 go at once and the deadline is 1000 + 100 * 10 = 2000 ms; if the limit is lifted during
// the owner's wait the other 6 follow and the result is 10, otherwise it stays 4.
int TVirtualComPort::Write(const QByteArray &data)
{
    if (!FDevice && !Breaking())
        throw ESerialError(Port() + ": cannot write: the port is not open");
    // a line that broke takes nothing; the break reports itself
    if (!FDevice || FDevice->FHungUp)
        return 0;
    if (FDevice->FWriteFailure)
        throw ESerialError(Port() + ": cannot write: the device failed");
    if (data.isEmpty())
        return 0;
    TBusyCall busy(*this);
    const int limit = FDevice->FWriteLimit;
    const int taken = limit < 0 ? int(data.size()) : std::min(limit, int(data.size()));
    FDevice->Accept(data.left(taken));
    if (taken == data.size())
        return taken;
    // the line stalls: the write waits out its time-out, quietly at first, then through the
    // owner's waiter, which may give it up; a line that takes again (its limit lifted) takes
    // the rest
    const QDeadlineTimer deadline(1000 + 100 * data.size());
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min<qint64>(QuietWriteMs, deadline.remainingTime())));
    // Without a waiter the thread sleeps out the whole time-out, and the bytes left over are not
    // tried again.
    if (!HasWriteWait()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline.remainingTime()));
        return taken;
    }
    qint64 sent = taken;
    const auto finished = [this, &data, &sent] {
        // The device may hang up or go away during the wait, so it is tested on each call. Only a
        // negative limit counts as lifted: raising it from 4 to 8 sends nothing more. Updating
        // `sent` keeps the rest from being accepted twice.
        if (FDevice && !FDevice->FHungUp && FDevice->FWriteLimit < 0 && sent < data.size()) {
            FDevice->Accept(data.mid(sent));
            sent = data.size();
        }
        return sent == data.size();
    };
    AwaitWrite({data.size(), [&sent] { return sent; }, finished, deadline});
    return int(sent);
}

void TVirtualComPort::DeviceChanged()
{
    // A notice queued before the port closed can still arrive, so the device may be gone by now.
    if (FDevice && FDevice->FHungUp)
        Break();
    else
        Dispatch();
}
