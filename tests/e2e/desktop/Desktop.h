#pragma once
// Test fixture: a private X display (Xvfb, no window manager) on which the real console runs
// and is driven the way a technician drives it, by key presses and mouse clicks through
// xdotool; screenshots of the display show what the technician sees.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <memory>

class TDesktop {
public:
    // Starts Xvfb on a free display; check Started() before use.
    TDesktop();
    ~TDesktop();
    TDesktop(const TDesktop &) = delete;
    TDesktop &operator=(const TDesktop &) = delete;

    bool Started() const { return FDisplay >= 0; }
    QString Display() const { return QStringLiteral(":%1").arg(FDisplay); }
    // The environment of a program on this display: the console draws with the X plugin.
    QProcessEnvironment Environment() const;

    // The console built in this tree (or `program`, e.g. a copy beside a "ks.ini").
    static QString ConsoleProgram();
    // Starts the console; the process belongs to the desktop and ends with it.
    QProcess *StartConsole(const QStringList &arguments, const QString &program = {});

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
    QRect Geometry(qulonglong window) const;

    // Gives the keyboard focus to the window; without a window manager it starts nowhere
    // and is lost whenever a modal box closes.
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
    int FDisplay = -1;
    QProcess FServer;
    QList<std::shared_ptr<QProcess>> FConsoles;
};

// Facts about a running process read from /proc.
// Pixel facts about screenshots.
namespace Pixels {
// How many pixels of `area` have exactly `color`.
int Count(const QImage &image, const QRect &area, QRgb color);
// How many pixels of `area` are dark (text).
int Dark(const QImage &image, const QRect &area);
} // namespace Pixels
