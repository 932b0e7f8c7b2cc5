#pragma once
// What the shell's commands share: their messages on the terminal, Ctrl+C, and the session
// they open on a device.

#include "shell/CommandLine.h"
#include "session/ConsoleSession.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

// Exit statuses of the shell's commands.
enum TShellStatus : int {
    ssDone = 0,
    ssNotFound = 1,     // no find; the answer did not come in time
    ssBadArguments = 2, // also a port that does not open, a profile that does not exist
    ssInterrupted = 130,
};

// A line of the program's own, in code page 1250, on the terminal's character set.
void Say(std::FILE *stream, const QByteArray &cp1250Text);
// The same, as an error: "ks: " first.
void Complain(const QByteArray &cp1250Text);

// Ctrl+C (and SIGTERM) as an event of the loop while it lives; the signals' own behaviour
// comes back with its end.
class TInterrupt : public QObject {
    Q_OBJECT
public:
    explicit TInterrupt(QObject *parent = nullptr);
    ~TInterrupt() override;

signals:
    void Interrupted();

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};

// The query, fragment and settings that the command line names, from a profile or as given.
struct TShellQuery {
    QByteArray query; // bytes
    QByteArray fragment;
    QByteArray settingsText; // the profile's field; empty when it has none
};

// False, with the technician's message, when a profile does not exist or the query does not
// decode.
bool ResolveQuery(const TCommandLine &line, const QStringList &profilePlaces, TShellQuery &query,
                  QByteArray &message);

// A session on the device of the command line, at `settings`, recording to --log; null, with
// the message said, when the record cannot be written or the port does not open.
std::unique_ptr<TConsoleSession> OpenShellSession(const TCommandLine &line,
                                                  const TLineSettings &settings);
