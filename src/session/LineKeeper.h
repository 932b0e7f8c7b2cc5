#pragma once
// The line's life: which port the console is on, the walk over the machine's ports (start-up,
// F2, the chooser), the break, and the watch that opens the device again when it comes back,
// and only that device. It tells what happened; the window draws it and shows the boxes, the
// shell's commands print it.

#include "platform/ComPort.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class TConsoleSession;

class TLineKeeper : public QObject {
    Q_OBJECT
public:
    // A new node belongs to root alone until udev gives it its group: a refusal this soon after
    // the device came back is tried again quietly, this often.
    static constexpr int SettleMs = 2000;
    static constexpr int SettleRetryMs = 50;
    // Nothing tells when another program lets a port go: a busy port is tried this often, and
    // no oftener however many changes the watch reports.
    static constexpr int BusyRetryMs = 2000;
    // The least time between two reopens of a device.
    static constexpr int ReopenGapMs = 250;
    // A device server's port that dropped is tried again at once, then after these, doubling.
    static constexpr int ServerRetryFirstMs = 500;
    static constexpr int ServerRetryMaxMs = 5000;

    // How start-up went; Stopped: the program is ending, and the walk stopped before the next
    // port.
    enum class TStart { Opened, NoPort, NoneOpened, Stopped };

    explicit TLineKeeper(TConsoleSession &session, QObject *parent = nullptr);

    // The port list as "A|B|C" and the 1-based place of the port in it.
    QByteArray PortList() const { return FPortList; }
    qint32 PortIndex() const { return FPortIndex; }
    QList<QByteArray> PortNames() const;
    // The device of the port as noted when it last opened.
    TDeviceIdentity Identity() const { return FIdentity; }
    // While waiting: the device awaited.
    TDeviceIdentity Awaited() const { return FAwaited; }
    // No port is open, and the watch waits for the device to come back.
    bool Waiting() const { return FWaiting; }
    // A walk over the ports is going on (its boxes may be up): the port may be closed.
    bool Switching() const { return FSwitching; }

    // Asked before every port a walk would open, and before every reopen: true once the program
    // is to end (a stop signal came while a box of the walk was up), and nothing more is
    // opened or configured.
    void SetStopAsked(std::function<bool()> asked) { FStopAsked = std::move(asked); }

    // Lists the ports and opens the first that opens, each failure told by Message; when the
    // machine has none, or none opened, says so and the caller ends.
    TStart Start();
    // Opens `port` alone, as a shell's command does; false, told by Message, when it does not.
    bool OpenOnly(const QByteArray &port);
    // F2: the list read again, then the next port that opens.
    void OpenNext();
    // The chooser: the list read again; then the port at the place picked.
    void ReadPortList();
    void OpenAt(qint32 place);
    // Line settings from the settings buttons or a profile, on the port through the session;
    // a refused value throws ESerialError, with the record told what went through.
    void SetLine(const TLineSettings &settings);

signals:
    // A box: a port that did not open during a walk, no port left, no port at all.
    void Message(const QByteArray &text);
    // A port did not open, and the serial layer's reason: told right before its box, for
    // whoever says it in other words.
    void OpenFailed(const ESerialError &error);
    // The open line broke: told once per break, after LineLost and the pane's note.
    void Broke(const QByteArray &text);
    // A line of the pane's own: every break and every reopen, a stranger under the old name.
    void PaneNote(const QByteArray &line);
    // The port, whether it is open, or its settings changed (already in the record).
    void PortShown();
    // The line is gone or was switched away from under a mode: what needs it ends now.
    void LineLost();

private:
    void BuildPortList();
    void Advance();
    QByteArray PortAt(qint32 place) const;
    bool OpenFromHere();
    void TellServerDecides(const TLineSettings &settings);
    void Walk(bool closeFirst);
    void NoneOpened();
    bool Stopping() const { return FStopAsked && FStopAsked(); }
    bool TryOpen();
    void Opened(const TDeviceIdentity &located = {});
    void Show();
    void LineBroke(const QByteArray &message);
    void WaitFor(const QByteArray &port, const TDeviceIdentity &identity);
    void StopWaiting();
    void NoteTwinAtBreak();
    void Look();
    bool Held(const QElapsedTimer &since, int ms);
    void Reopen(const QByteArray &where);
    void Reconnect();
    void Refused(const QByteArray &where, const ESerialError &error);
    void TellStranger();
    void TellTwin();

    TConsoleSession &FSession;
    TComPort &FPort;
    QByteArray FPortList;
    qint32 FPortIndex = 0;
    QByteArray FOpenedName;
    // The socket:// port that has been told to take no settings.
    QByteArray FServerDecidesTold;
    // The wait before the next try of a device server's port.
    int FServerRetryMs = 0;
    TDeviceIdentity FIdentity;
    bool FWaiting = false;
    bool FSwitching = false;
    TDeviceIdentity FAwaited;
    // While waiting: the name the device had, whether a stranger under it or a twin was told,
    // since when the device is back without letting itself be opened, and when it was last
    // refused as busy.
    QByteArray FWaitedName;
    bool FStrangerTold = false;
    bool FTwinTold = false;
    bool FRefusalTold = false;
    QElapsedTimer FBackSince;
    QElapsedTimer FRefusedAt;
    QElapsedTimer FReopenedAt;
    QTimer FRetry;
    std::function<bool()> FStopAsked;
};
