#pragma once
// The shell's commands end to end: `ks` run to its end or started, with no display and its
// signals at their own behaviour, and the simulator behind a link of its own.

#include "support/PtySimulator.h"
#include "text/RecordFormat.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// How a command ended; status -1 when it did not end in time or crashed.
struct TShellRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

// The environment without any display, as over SSH.
QProcessEnvironment WithoutDisplay();
// The same in the terminal's `locale`, with a profile folder of its own when given.
QProcessEnvironment InLocale(const QString &locale, const QString &configHome = {});

// The signals with their own behaviour, whatever the test inherited: a test started in the
// background of a script has SIGINT ignored, which the program rightly keeps. For a child
// process modifier.
void DefaultSignals();

// Starts `ks` with the arguments.
void StartShell(QProcess &ks, const QStringList &arguments,
                const QProcessEnvironment &environment = WithoutDisplay());
// `ks` with the arguments, to its end.
TShellRun RunShell(const QStringList &arguments, int timeoutMs = 60000,
                   const QProcessEnvironment &environment = WithoutDisplay());

// The simulator behind a link of its own, as udev names an adapter: the console is pointed at
// the link, never at a pseudo-terminal's number.
class TLinkedScale {
public:
    explicit TLinkedScale(const QStringList &arguments = {},
                          const QString &linkName = QStringLiteral("scale"));

    bool Started() const { return FScale.Started(); }
    QString Device() const { return FLink; }
    TPtySimulator &Simulator() { return FScale; }

private:
    QTemporaryDir FDir;
    QString FLink;
    TPtySimulator FScale;
};

int CountEvents(const QList<TRecordLine> &record, const char *event);
// The record's last event is its end.
bool RecordEnded(const QString &record);
