#pragma once
// The console window: its state, its controls and its handlers. The handlers are split by
// concern over MainForm*.cpp: start-up and profiles, ports, transmit, receive, commands and
// keyboard, scan.

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordFile.h"
#include "session/ConsoleSession.h"
#include "session/WeightTrend.h"
#include "window/TrendWindow.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class TAnswerPane;
class TCrossEdit;
class TIniDocument;
class TLineKeeper;
class TRequestRound;
class TScanThread;
class TSelButton;
class TSquareButton;
class TStatusBar;
class TVerInfo;
class TZRAdvLed;

class TKS_MAINFORM : public QWidget {
    Q_OBJECT
public:
    // The longest packet kept whole (see TConsoleSession): past it the packet is still
    // counted and shown, but its text panel stops growing and its pane line goes on in a new
    // line every EndlessLineBytes. 64 bytes of text about fill the pane's width, so such a
    // stream scrolls up instead of sideways and no line is drawn mostly outside the pane.
    static constexpr int PacketCap = TConsoleSession::PacketCap;
    static constexpr int EndlessLineBytes = 64;
    static constexpr int PaneLineLimit = 50;
    // The reading panel empties when packets keep coming and none of them brought a reading
    // for this long: what it showed is no longer what the line says.
    static constexpr int ReadingStaleMs = 3000;

    // `profilePlaces` are the paths where "ks.ini" is looked for, in order
    // (ProfileFilePlaces); the first that exists is read. `record`, when given, gets the
    // session's record. `stopAsked`, when given, tells whether a stop signal came: a walk over
    // the ports (start-up's among them, while its boxes are up) then opens no further port.
    TKS_MAINFORM(std::unique_ptr<TComPort> comPort, std::unique_ptr<TClock> clock,
                 const QStringList &profilePlaces, std::unique_ptr<TRecordWriter> record = {},
                 std::function<bool()> stopAsked = {}, QWidget *parent = nullptr);
    ~TKS_MAINFORM() override;

    // True once the program has been told to end (start-up failures included).
    bool Terminated() const { return FTerminated; }

    // Console state, read-only from outside.
    QByteArray PortList() const;
    qint32 PortIndex() const;
    qint32 PacketGap() const { return FSession->PacketGap(); }
    QByteArray Packet() const { return FSession->Packet(); }
    QByteArray ProfileName() const { return FProfileName; }
    QByteArray Query() const { return FQuery; }
    QByteArray Reply() const { return FReply; }
    QByteArray Fragment() const { return FFragment; }
    qint32 ScanDelay() const { return FScanDelay; }
    TMode Mode() const { return FSession->Mode(); }
    int RepeatInterval() const;
    TComPort *Port() const { return ComPort; }
    TConsoleSession *Session() const { return FSession.get(); }
    TLineKeeper *Line() const { return FLine; }
    const TWeightTrend &Trend() const { return FTrend; }
    TTrendWindow *TrendWindow() const { return FTrendWindow; }

    // Handlers; each may raise, callers from the event loop go through the error guard.
    void FormActivate();
    void ToggleProfileList();
    void tipusbtnClick();
    void SetMode(TMode value);

    void ShowPortSettings();
    QByteArray PortSettingsText() const;
    void BPortClick();
    void BBaudClick();
    void BParityClick();
    void BLengthClick();
    void BStopClick();
    void ComPortCTSChange(bool on);
    void ComPortDSRChange(bool on);
    void ComPortRLSDChange(bool on);
    // The open line broke (an adapter pulled out): what it still held has been shown.
    void ShowBreak(const QByteArray &text);

    void SendText(const QByteArray &bytes);
    void TxBtnClick();
    void TxTimer();
    void TxLedTimer();

    void ComPortRxChar(int count);
    void CLSBtnClick();

    void FormKeyUp(int key);
    void QuitQuestion();
    void ToggleRepeat();
    void ismbtnClick();
    void valaszbtnClick();
    void BPortMouseUp(int button);
    void StatusBarClick();
    // The weight over time, in a window of its own beside the console.
    void ReadingPanelClick();

    void scanbtnClick();
    void ToggleScan();
    void ScanStep(int b, int p, int d, int s);
    bool ScanCheck();
    void ScanDone();

    // The window's controls, named as the technician's layout names them.
    QLabel *txlbl = nullptr;
    TSelButton *BPort = nullptr;
    TSelButton *BBaud = nullptr;
    TSelButton *BParity = nullptr;
    TSelButton *BLength = nullptr;
    TSelButton *BStop = nullptr;
    TSquareButton *CLSButton = nullptr;
    TSquareButton *tipusbtn = nullptr;
    TSquareButton *ismbtn = nullptr;
    TSquareButton *valaszbtn = nullptr;
    TSquareButton *scanbtn = nullptr;
    TZRAdvLed *TxLed = nullptr;
    TStatusBar *StatusBar = nullptr;
    TAnswerPane *MAnswer = nullptr;
    QFrame *ledpanel = nullptr;
    TZRAdvLed *ctsLed = nullptr;
    TZRAdvLed *dsrled = nullptr;
    QLabel *ctslbl = nullptr;
    QLabel *dsrlbl = nullptr;
    QLabel *dcdlbl = nullptr;
    TZRAdvLed *dcdLed = nullptr;
    TCrossEdit *TXedit = nullptr;
    QPushButton *TxBtn = nullptr;
    QListWidget *TipusListBox = nullptr;

signals:
    // The event loop is to stop once the current handler has returned.
    void ProgramEnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void FormCreate();
    void FormDestroy();
    void EndProgram();
    void ConnectLine();
    void SwitchPort(const std::function<void()> &walk);
    void EndLineModes();
    // The slow write's box; in repeat and answer mode giving the write up ends the mode.
    void AwaitWrite(const TWriteProgress &progress);
    void ApplyProfile();
    void ApplyProfileSettings(const QByteArray &settingsField);
    void LoadProfiles();
    void StartPacket();
    void ShowChunk(const TConsoleSession::TChunk &chunk);
    // A reading that came at `stamp`, the chunk's time.
    void TraceReading(const TScaleReading &reading, qint64 stamp);
    // Another profile: its scale's readings are a trace of their own.
    void StartTrace();
    void ShowReading(const TConsoleSession::TChunk &chunk);
    // The reading panel empties: the line it was read from changed or is gone.
    void ClearReading();
    void AnswerQuery();
    void SetHighlight(TSquareButton *button, bool on);
    QByteArray TransmitText() const;
    // True when the key is the window's command alone and goes no further.
    bool PreviewKey(QObject *watched, QEvent *event);
    bool Guarded(const std::function<void()> &handler);
    // Runs a handler of a repeating source quietly; when it fails while `mode` is in force,
    // `toggle` (which leaves that mode) runs before the report.
    void RunEndingMode(TMode mode, void (TKS_MAINFORM::*toggle)(),
                       const std::function<void()> &handler);

    // Console state, in its declared order; the line's part of it is the session's, the port
    // list its line keeper's.
    std::unique_ptr<TIniDocument> FIni;
    QByteArray FProfileName;
    QByteArray FQuery;
    QByteArray FReply;
    QByteArray FFragment;
    qint32 FScanDelay = 0;
    QPointer<TScanThread> FScanThread;
    std::unique_ptr<QList<QByteArray>> FDefaultProfiles;

    // The profile list's cancel mark: Esc sets it before closing the list.
    bool FListCancelMark = false;
    // Past PacketCap: bytes of the packet's current pane line.
    qint64 FPaneLineBytes = 0;
    // When the reading panel's text was last read from a chunk (the session's clock).
    qint64 FReadingStamp = 0;

    std::unique_ptr<TConsoleSession> FSession;
    TComPort *ComPort;  // the session's
    TLineKeeper *FLine; // the session's
    QStringList FProfilePlaces;
    TVerInfo *VerInfo = nullptr;
    QTimer *Timer = nullptr;
    QTimer *txLedDelay = nullptr;
    // A scan without a fragment sends the known formats' read-only requests, one at a time.
    TRequestRound *FRequestRound = nullptr;
    TErrorGuard FGuard;
    QSet<int> FKeysDown;
    // Keys pressed while repeat or answer mode ran: their release is the mode's end alone.
    QSet<int> FKeysEaten;
    // Every reading of the session, drawn when the technician asks for it.
    TWeightTrend FTrend;
    QPointer<TTrendWindow> FTrendWindow;
    bool FBreakBoxOpen = false;
    bool FTerminated = false;
};
