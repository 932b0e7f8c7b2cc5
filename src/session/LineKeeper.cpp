#include "session/LineKeeper.h"

#include "platform/CodePage1250.h"
#include "session/ConsoleSession.h"
#include "session/PortMessages.h"
#include "session/PortNames.h"
#include "session/SessionRecord.h"
#include "text/TextUtils.h"

#include <QScopeGuard>
#include <algorithm>

TLineKeeper::TLineKeeper(TConsoleSession &session, QObject *parent)
    : QObject(parent), FSession(session), FPort(session.Port())
{
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, &TLineKeeper::Look);
    connect(&FPort, &TComPort::DevicesChanged, this, &TLineKeeper::Look);
    connect(&FPort, &TComPort::LineError, this, &TLineKeeper::LineBroke);
}

QList<QByteArray> TLineKeeper::PortNames() const
{
    return FPortList.isEmpty() ? QList<QByteArray>() : FPortList.split('|');
}

void TLineKeeper::BuildPortList()
{
    QByteArray names;
    for (const QByteArray &name : FPort.ListPorts())
        names += name + "\r\n";
    names = StripChar('A', '\n', names);
    names = TranslateChars("\r", "|", names);
    FPortList = StripChar('B', '|', names);
}

// An adapter comes and goes: the list is read again each time the technician asks for another
// port, and the place follows the port the button names.
void TLineKeeper::ReadPortList()
{
    BuildPortList();
    FPortIndex = PortPlace(FPort.Port(), PortNames());
}

void TLineKeeper::Advance()
{
    ++FPortIndex;
    if (PortAt(FPortIndex).isEmpty())
        FPortIndex = 1;
}

QByteArray TLineKeeper::PortAt(qint32 place) const
{
    return FieldAt(qint8(place), '|', FPortList);
}

TLineKeeper::TStart TLineKeeper::Start()
{
    BuildPortList();
    if (FPortList.isEmpty()) {
        emit Message(Cp1250("A gépben nincs soros port!"));
        return TStart::NoPort;
    }
    FPortIndex = 1;
    if (OpenFromHere())
        return TStart::Opened;
    if (Stopping())
        return TStart::Stopped;
    emit Message(Cp1250("Nincs elérhető szabad port,\r\nezért a program futása befejeződik."));
    return TStart::NoneOpened;
}

// Tries every listed port once, from the current place on, each failure in its own box. A stop
// signal that came meanwhile (while a box was up) ends the walk before the next port.
bool TLineKeeper::OpenFromHere()
{
    const qint32 start = FPortIndex;
    for (;;) {
        if (Stopping())
            return false;
        FPort.SetPort(PortAt(FPortIndex));
        if (TryOpen()) {
            Opened();
            return true;
        }
        Advance();
        if (FPortIndex == start)
            return false;
    }
}

bool TLineKeeper::OpenOnly(const QByteArray &port)
{
    StopWaiting();
    FPort.Close();
    FPort.SetPort(port);
    if (!TryOpen())
        return false;
    Opened();
    return true;
}

void TLineKeeper::OpenNext()
{
    ReadPortList();
    Advance();
    Walk(true);
}

void TLineKeeper::OpenAt(qint32 place)
{
    FPortIndex = place;
    Walk(true);
}

// A walk from the current place; when no port opens the console stays, and waits for the port
// that was asked for: the pane holds the technician's work.
void TLineKeeper::Walk(bool closeFirst)
{
    const qint32 start = FPortIndex;
    FSwitching = true;
    const auto switched = qScopeGuard([this] { FSwitching = false; });
    StopWaiting();
    if (closeFirst)
        FPort.Close();
    if (!FPortList.isEmpty() && OpenFromHere())
        return;
    if (Stopping())
        return;
    if (!FPortList.isEmpty())
        FPort.SetPort(PortAt(start));
    NoneOpened();
}

void TLineKeeper::NoneOpened()
{
    const QByteArray port = FPort.Port();
    emit LineLost();
    Show();
    // The port asked for as it is now, or as it was when it last opened, before it went.
    TDeviceIdentity identity = FPort.Identify(port);
    if (!identity.Followable() && port == FOpenedName)
        identity = FIdentity;
    WaitFor(port, identity);
    // Its own box has told why it did not open; held by another program, it is tried again.
    FRefusalTold = true;
    if (FPort.Present(port)) {
        FRefusedAt.start();
        FRetry.start(BusyRetryMs);
    }
    emit Message(Cp1250("Nincs elérhető szabad port."));
}

bool TLineKeeper::TryOpen()
{
    try {
        FPort.Open();
    } catch (const ESerialError &error) {
        emit OpenFailed(error);
        emit Message(OpenFailureText(FPort.Port(), error));
    }
    return FPort.Connected();
}

// The device is noted as it opens: only it is opened again after a break. One that has gone
// again before it could be read (a cable that drops at once) is the one `located` before the
// open; and one seen beside a twin once is told by its place for the rest of the session.
void TLineKeeper::Opened(const TDeviceIdentity &located)
{
    StopWaiting();
    FOpenedName = FPort.Port();
    TDeviceIdentity identity = FPort.Identify(FOpenedName);
    if (!identity.Followable())
        identity = located;
    if (identity.SameDevice(FIdentity) && identity.SameModel(FIdentity))
        identity.twinned |= FIdentity.twinned;
    FIdentity = identity;
    Show();
}

void TLineKeeper::Show()
{
    FSession.RecordLine();
    emit PortShown();
}

void TLineKeeper::SetLine(const TLineSettings &settings)
{
    TellServerDecides(settings);
    FSession.SetLine(settings);
    Show();
}

void TLineKeeper::LineBroke(const QByteArray &message)
{
    const QByteArray port = FPort.Port();
    FSession.Record().LineError(message);
    emit LineLost();
    Show();
    emit PaneNote(BreakNoteText(port));
    NoteTwinAtBreak();
    WaitFor(port, FIdentity);
    // What came back before the watch began (or a line that hung up and is still there) is
    // not told by the watch: looked at once now.
    if (FAwaited.Followable() || IsNetPortName(port))
        FRetry.start(0);
    emit Broke(LineBrokenText(port));
}

// A device that tells nothing of itself (a pseudo-terminal named by its number) is never
// opened by the watch: its name is the next terminal's. The button stays red, and the
// technician picks a port by hand.
void TLineKeeper::WaitFor(const QByteArray &port, const TDeviceIdentity &identity)
{
    FWaiting = true;
    FWaitedName = port;
    FAwaited = identity;
    FStrangerTold = false;
    FTwinTold = false;
    FRefusalTold = false;
    FBackSince.invalidate();
    FRefusedAt.invalidate();
    FServerRetryMs = 0;
    FRetry.stop();
    if (identity.Followable())
        FPort.WatchDevices(identity);
    else
        FPort.StopWatchingDevices();
}

void TLineKeeper::StopWaiting()
{
    FWaiting = false;
    FRetry.stop();
    FPort.StopWatchingDevices();
}

// A device of the same make on another USB place, there as this one leaves, is its twin: from
// now on only the old place tells this one.
void TLineKeeper::NoteTwinAtBreak()
{
    if (FIdentity.twinned || FIdentity.usbPort.isEmpty())
        return;
    const QByteArray where = FPort.Locate(FIdentity).path;
    if (where.isEmpty())
        return;
    const TDeviceIdentity there = FPort.Identify(where);
    if (there.SameModel(FIdentity) && there.usbPort != FIdentity.usbPort)
        FIdentity.twinned = true;
}

void TLineKeeper::Look()
{
    if (!FWaiting || FPort.Connected() || FPort.Breaking() || Stopping())
        return;
    if (IsNetPortName(FWaitedName)) {
        Reconnect();
        return;
    }
    if (!FAwaited.Followable())
        return;
    const TDeviceLocation found = FPort.Locate(FAwaited);
    // A link seen gone is made anew when it comes back, even where the file system gives it the
    // old inode and the same moment; one left behind stays what it was.
    if (found.linkGone)
        FAwaited.stamp = TLinkStamp();
    if (found.path.isEmpty()) {
        FBackSince.invalidate();
        if (found.twinUndecided)
            TellTwin();
        else
            TellStranger();
        return;
    }
    if (!FBackSince.isValid())
        FBackSince.start();
    // A device that hangs up as soon as it is opened is not opened again and again at once; one
    // that another program holds is tried again every BusyRetryMs, whatever the watch reports.
    if (Held(FReopenedAt, ReopenGapMs) || Held(FRefusedAt, BusyRetryMs))
        return;
    Reopen(found.path);
}

// Whether less than `ms` passed since `since`; then Look comes again when they have.
bool TLineKeeper::Held(const QElapsedTimer &since, int ms)
{
    if (!since.isValid() || since.elapsed() >= ms)
        return false;
    FRetry.start(int(ms - since.elapsed()));
    return true;
}

void TLineKeeper::Reopen(const QByteArray &where)
{
    const TDeviceIdentity located = FPort.Identify(where);
    FPort.SetPort(where);
    try {
        FPort.Open();
    } catch (const ESerialError &error) {
        Refused(where, error);
        return;
    }
    FRefusedAt.invalidate();
    Opened(located);
    FReopenedAt.start();
    ReadPortList();
    emit PaneNote(ReopenedText(where));
    emit PortShown();
}

// A device server has nothing to watch: its port is tried again by itself, at once first, then
// each time later, up to every ServerRetryMaxMs.
void TLineKeeper::Reconnect()
{
    FPort.SetPort(FWaitedName);
    try {
        FPort.Open();
    } catch (const ESerialError &) {
        FServerRetryMs = std::clamp(2 * FServerRetryMs, ServerRetryFirstMs, ServerRetryMaxMs);
        FRetry.start(FServerRetryMs);
        return;
    }
    Opened();
    ReadPortList();
    emit PaneNote(ReopenedText(FWaitedName));
    emit PortShown();
}

void TLineKeeper::Refused(const QByteArray &where, const ESerialError &error)
{
    switch (error.OpenFailure()) {
    case TOpenFailure::Missing:
        return; // gone again before it opened: the next change tells
    case TOpenFailure::Denied:
        if (FBackSince.elapsed() < SettleMs) {
            FRetry.start(SettleRetryMs);
            return;
        }
        // udev's rules are done, and this user is not let in: said once; a change of the
        // node's rights is seen by the watch.
        if (!FRefusalTold)
            emit Message(OpenFailureText(where, error));
        FRefusalTold = true;
        return;
    case TOpenFailure::NotSerial:
    case TOpenFailure::Other:
        FRefusedAt.start();
        FRetry.start(BusyRetryMs);
        return;
    }
}

// Another device under the old name is left alone, its line settings untouched; the pane says
// so once.
void TLineKeeper::TellStranger()
{
    if (FStrangerTold || FAwaited.kind == TDeviceIdentity::TKind::Link ||
        !FPort.Present(FWaitedName))
        return;
    const TDeviceIdentity now = FPort.Identify(FWaitedName);
    if (now.SameDevice(FAwaited))
        return;
    FStrangerTold = true;
    emit PaneNote(StrangerText(FWaitedName));
}

// Another adapter carries its serial number, and the old USB place does not tell which is the
// console's: nothing is opened, and the pane says why once.
void TLineKeeper::TellTwin()
{
    if (FTwinTold)
        return;
    FTwinTold = true;
    emit PaneNote(TwinText(FWaitedName, FAwaited));
}

// A port that carries bytes alone takes no settings: said once per port, and the settings are
// still held, as the buttons show them.
void TLineKeeper::TellServerDecides(const TLineSettings &settings)
{
    const QByteArray port = FPort.Port();
    if (!IsRawNetPortName(port) || settings == FPort.Settings() || FServerDecidesTold == port)
        return;
    FServerDecidesTold = port;
    emit Message(ServerDecidesText(port));
}
