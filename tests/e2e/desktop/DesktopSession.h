#pragma once
// Test fixture: one console on its own display, talking to simulated scales; the places of
// the window's controls, and what a screenshot of the window shows.

#include "desktop/Desktop.h"
#include "support/PtySimulator.h"

#include <QPoint>
#include <memory>

// Places in the console window's client area, framed or not (see TDesktop::Geometry).
namespace Layout {
inline const QRect Pane(0, 0, 321, 170);
inline const QRect TransmitField(24, 176, 207, 13);
inline const QRect StatusBar(0, 217, 375, 19);
inline const QRect StatusText(22, 219, 196, 15);
inline const QPoint PortButton(32, 206);
inline const QPoint ClsButton(347, 62);
inline const QPoint ScanButton(347, 87);
inline const QPoint RepeatButton(347, 112);
inline const QPoint AnswerButton(347, 137);
inline const QPoint ProfileButton(347, 162);
// inner faces of the command buttons, inside their two-pixel borders
inline QRect Face(const QPoint &button)
{
    return QRect(button.x() - 20, button.y() - 8, 40, 14);
}
inline constexpr QRgb Highlight = qRgb(166, 202, 240);
} // namespace Layout

class TDesktopSession {
public:
    // Starts one simulator per entry of `scales` (ks-scalesim arguments) and the console
    // with their devices as its ports (a scale's --link PATH when it has one), then waits
    // for the console window. The desktop has the
    // window manager of the environment unless told otherwise.
    explicit TDesktopSession(const QList<QStringList> &scales,
                             const QStringList &extraArguments = {}, const QString &program = {},
                             const QString &windowManager = TDesktop::EnvironmentWindowManager());
    // One scale.
    explicit TDesktopSession(const QStringList &scale, const QStringList &extraArguments = {},
                             const QString &program = {})
        : TDesktopSession(QList<QStringList>{scale}, extraArguments, program)
    {}
    // Prints the simulators' logs when the test failed.
    ~TDesktopSession();
    TDesktopSession(const TDesktopSession &) = delete;
    TDesktopSession &operator=(const TDesktopSession &) = delete;

    bool Started() const { return FWindow != 0; }
    TDesktop &Desktop() { return FDesktop; }
    TPtySimulator &Scale(int index = 0) { return *FScales[index]; }
    // The scale whose device the console tries first: ports are taken in sorted order, and
    // "/dev/pts/10" sorts before "/dev/pts/9".
    int FirstScale() const;
    QProcess *Console() const { return FConsole; }
    qint64 Pid() const { return FConsole->processId(); }
    qulonglong Window() const { return FWindow; }
    QString Caption() const { return FDesktop.WindowName(FWindow); }

    void Keys(const QStringList &keys) const { FDesktop.Keys(FWindow, keys); }
    void Click(const QPoint &at) const { FDesktop.Click(FWindow, at.x(), at.y()); }
    // The window as it looks now, also saved under the name.
    QImage Shot(const QString &name) const;
    bool Highlighted(const QPoint &button, const QString &shotName) const;
    // The same, read straight from the server without saving a picture.
    bool HighlightedNow(const QPoint &button) const;

    // Presses `keys` on the modal box with exactly this caption once it is shown.
    bool AnswerBox(const QString &caption, const QStringList &keys) const;
    // Fills the fields of the value-entry box with this caption, from the first: a null
    // text keeps the field as it is; Enter walks to the next field and confirms in the last.
    bool FillBox(const QString &caption, const QStringList &values) const;
    // Picks the first profile of the list shown at the window's first activation.
    bool PickFirstProfile(const QString &caption) const;
    // Visible top-level windows of the program other than the main window.
    int BoxCount() const;
    // Seconds since the simulator's start of its log lines that contain `fragment`.
    QList<double> LogTimes(const QByteArray &fragment, int scale = 0);

private:
    TDesktop FDesktop;
    QList<std::shared_ptr<TPtySimulator>> FScales;
    QStringList FPorts; // the console's name of each scale's device
    QProcess *FConsole = nullptr;
    qulonglong FWindow = 0;
    QRect FClientArea;
};
