#pragma once
// Test fixture: runs the built ks-scalesim on a pseudo-terminal, gives its device path and
// its log, and stops it when it goes out of scope.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class TPtySimulator {
public:
    // `arguments` as for ks-scalesim, e.g. {"--preset", "vorex"}; the log goes to a file of
    // the fixture. Its standard error goes to the test's, or with `keepErrors` to Errors().
    // Check Started() before use.
    explicit TPtySimulator(const QStringList &arguments = {}, bool keepErrors = false);
    ~TPtySimulator();
    TPtySimulator(const TPtySimulator &) = delete;
    TPtySimulator &operator=(const TPtySimulator &) = delete;

    // The program: $KS_BUILD_DIR/tools/ks-scalesim, or the one this library was built with.
    static QString Program();

    bool Started() const { return !FPath.isEmpty(); }
    // The pseudo-terminal to open, e.g. "/dev/pts/3".
    QByteArray Path() const { return FPath; }
    QList<QByteArray> Log() const;
    // Keeps the event loop running until a log line contains `fragment`.
    bool WaitForLog(const QByteArray &fragment, int timeoutMs = 5000) const;
    // Log lines that contain `fragment`.
    QList<QByteArray> LogLines(const QByteArray &fragment) const;
    // Hangs the line up, as the signal SIGUSR1 does; the simulator then ends.
    void HangUp();
    // Pulls the adapter out, or plugs it back, as the signal SIGUSR2 does.
    void TogglePlug();
    // The exit status once the program has ended; -1 while it runs or when it crashed.
    int ExitStatus() const;
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return FProcess.processId(); }
    // What it wrote to its standard error so far, when kept.
    QByteArray Errors() const;
    bool WaitForExit(int timeoutMs = 5000);

private:
    QTemporaryDir FDir;
    mutable QProcess FProcess;
    QByteArray FPath;
    mutable QByteArray FErrors;
};
