#pragma once
// What the shell's commands share: their output and messages on the terminal, the signals that
// stop them, and the session they open on a device.

#include "platform/StopSignals.h"
#include "session/ConsoleSession.h"
#include "shell/CommandLine.h"
#include "shell/TerminalText.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <cstdio>
#include <memory>

// Exit statuses of the shell's commands; a signal gives TStopSignals::ExitStatus.
enum TShellStatus : int {
    ssDone = 0,
    ssNotFound = 1,     // no find; the answer did not come in time
    ssBadArguments = 2, // also a port that does not open or breaks, a profile that does not exist
};

// The terminal the commands talk to: its character set, and the device whose path the
// session's messages may hold.
class TShellTerminal {
public:
    explicit TShellTerminal(const TTerminalText &text, const QByteArray &device = {})
        : FText(text), FDevice(device)
    {}

    const TTerminalText &Text() const { return FText; }

    // Writes bytes as they are on standard output, at once. False when it cannot be written,
    // `failure` then telling why (EPIPE: the reader is gone).
    bool Print(const QByteArray &bytes, int &failure) const;
    // The same for a command's output: 0 when written, else the status the command ends with
    // (a reader that is gone ends it as SIGPIPE would; any other failure is told).
    int Output(const QByteArray &bytes) const;
    // A line of the program's own, in code page 1250, on the terminal's character set; the
    // device's path in it as the file system names it, and the session's texts about the
    // device in English, as every line of the shell is.
    void Say(std::FILE *stream, const QByteArray &cp1250Text) const;
    // A line that is already text.
    void SayText(std::FILE *stream, const QString &text) const;
    // The same, as an error: "ks: " first.
    void Complain(const QByteArray &cp1250Text) const;

private:
    QString Readable(const QByteArray &cp1250Text) const;

    TTerminalText FText;
    QByteArray FDevice;
};

// The signals that end a shell's command: Ctrl+C, SIGTERM, a lost terminal, a reader gone.
std::unique_ptr<TStopSignals> ShellStopSignals();

// The query, fragment and settings that the command line names, from a profile or as given.
struct TShellQuery {
    QByteArray query; // bytes
    QByteArray fragment;
    QByteArray settingsText; // the profile's field; empty when it has none
};

// False, with the technician's message, when a profile does not exist, the query does not
// decode or what the scan needs is empty. A profile that does not exist is told here, with
// the names that do; `message` is empty then.
bool ResolveQuery(const TCommandLine &line, const QStringList &profilePlaces,
                  const TShellTerminal &terminal, TShellQuery &query, QByteArray &message);

// A query's write that the line did not take whole: how much went out, and whether the
// command's time (`timeoutMs`, ending at `deadline`) ran out during it.
QByteArray ShortWriteText(qsizetype written, qsizetype size, const QDeadlineTimer &deadline,
                          int timeoutMs);

// A command without a bound on its time.
inline const QDeadlineTimer NoDeadline{QDeadlineTimer::Forever};

// A session on the device of the command line, at `settings`, recording to --log; null, with
// the message said, when the record cannot be written or the port does not open. A write that
// the line is slow to take is given up as soon as one of `stop` comes, or `deadline` (which
// the command sets as it goes, and which outlives the session) has passed.
std::unique_ptr<TConsoleSession> OpenShellSession(const TCommandLine &line,
                                                  const TLineSettings &settings,
                                                  const TShellTerminal &terminal,
                                                  const TStopSignals &stop,
                                                  const QDeadlineTimer &deadline = NoDeadline);
