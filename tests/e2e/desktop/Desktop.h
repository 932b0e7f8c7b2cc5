#pragma once
// Test fixture: a private X display (Xvfb) on which the real console runs and is driven the
// way a technician drives it, by key presses and mouse clicks through xdotool; screenshots of
// the display show what the technician sees.
//
// Without a window manager the windows have no frame. With KS_WINDOW_MANAGER=openbox in the
// environment the desktop starts openbox too, as on a technician's desktop: windows are
// framed, and the window manager moves the focus. Screenshots of a framed desktop are saved
// as e2e-framed-<name>.png.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TDesktop {
public:
    static constexpr QSize DefaultScreen{1024, 768};

    // Starts Xvfb on a free display with a screen of that size, and the window manager (a
    // program name; none when empty); check Started() before use.
    explicit TDesktop(QSize screen = DefaultScreen,
                      const QString &windowManager = EnvironmentWindowManager());
    ~TDesktop();
    TDesktop(const TDesktop &) = delete;
    TDesktop &operator=(const TDesktop &) = delete;

    // The window manager that KS_WINDOW_MANAGER names, e.g. openbox.
    static QString EnvironmentWindowManager();

    bool Started() const { return FDisplay >= 0; }
    // Whether a window manager frames the windows.
    bool Framed() const { return FWindowManager.state() == QProcess::Running; }
    QString Display() const { return QStringLiteral(":%1").arg(FDisplay); }
    // The environment of a program on this display: the console draws with the X plugin.
    QProcessEnvironment Environment() const;

    // The console built in this tree (or `program`, e.g. a copy beside a "ks.ini").
    static QString ConsoleProgram();
    // The configuration places of the consoles on this desktop ($XDG_CONFIG_HOME and
    // $XDG_CONFIG_DIRS), empty folders of their own: no profile file of the machine's user
    // reaches a test.
    QString ConfigHome() const { return FConfig.filePath(QStringLiteral("home")); }
    QString ConfigSystem() const { return FConfig.filePath(QStringLiteral("system")); }
    // Starts the console, with `environment` added to the desktop's; the process belongs to
    // the desktop and ends with it.
    QProcess *StartConsole(const QStringList &arguments, const QString &program = {},
                           const QProcessEnvironment &environment = {});

    // Runs a helper program on this display to its end; its standard output.
    QByteArray Run(const QString &program, const QStringList &arguments,
                   int timeoutMs = 10000) const;
    QByteArray Xdotool(const QStringList &arguments, int timeoutMs = 10000) const
    {
        return Run(QStringLiteral("xdotool"), arguments, timeoutMs);
    }

    // Visible top-level windows whose name matches the regular expression `name`.
    QList<qulonglong> Windows(const QString &name) const;
    // Waits until a visible window with that name exists; 0 if none came.
    qulonglong WaitForWindow(const QString &name, int timeoutMs = 10000) const;
    // Waits until no visible window has that name.
    bool WaitForNoWindow(const QString &name, int timeoutMs = 10000) const;
    QString WindowName(qulonglong window) const;
    // The window's client area on the screen.
    QRect Geometry(qulonglong window) const;
    // The window with the frame that the window manager drew around it (none when bare).
    QRect FrameGeometry(qulonglong window) const;
    // A property of 32-bit values (cardinals, atoms, windows); empty when it is not set.
    QList<quint32> Property(qulonglong window, const QByteArray &name) const;
    quint32 Atom(const QByteArray &name) const;
    // The window that has the keyboard focus.
    qulonglong FocusedWindow() const;

    // Gives the keyboard focus to the window (through the window manager, when there is
    // one); without a window manager it starts nowhere and is lost whenever a modal box
    // closes.
    void Focus(qulonglong window) const;
    // Presses and releases the keys (xdotool names: Return, Escape, c, F2...), after focusing.
    void Keys(qulonglong window, const QStringList &keys) const;
    void Type(qulonglong window, const QString &text) const;
    // A left click at a point of the window's client area.
    void Click(qulonglong window, int x, int y) const;

    // What a window manager sends when the user clicks the close box of the title bar.
    bool CloseByTitleBar(qulonglong window) const;

    // A small area of the screen straight from the server, fast enough to time a reaction.
    QImage Grab(const QRect &area) const;

    // The screen, or the area of it, also saved as $KS_BUILD_DIR/screens/e2e-<name>.png.
    QImage Screenshot(const QString &name, const QRect &area = {}) const;

private:
    bool StartWindowManager(const QString &program);

    int FDisplay = -1;
    QProcess FServer;
    QProcess FWindowManager;
    QTemporaryDir FConfig;
    QList<std::shared_ptr<QProcess>> FConsoles;
};

// Pixel facts about screenshots.
namespace Pixels {
// How many pixels of `area` have exactly `color`.
int Count(const QImage &image, const QRect &area, QRgb color);
// How many pixels of `area` are dark (text).
int Dark(const QImage &image, const QRect &area);
} // namespace Pixels
