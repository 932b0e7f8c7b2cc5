#include "desktop/ShellCommand.h"

#include "desktop/Desktop.h"
#include "support/RecordLines.h"

#include <QElapsedTimer>
#include <csignal>

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QProcessEnvironment InLocale(const QString &locale, const QString &configHome)
{
    QProcessEnvironment environment = WithoutDisplay();
    for (const char *name : {"LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    if (!configHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return environment;
}

void DefaultSignals()
{
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(number, SIG_DFL);
}

void StartShell(QProcess &ks, const QStringList &arguments, const QProcessEnvironment &environment)
{
    ks.setProcessEnvironment(environment);
    ks.setChildProcessModifier(DefaultSignals);
    ks.start(TDesktop::ConsoleProgram(), arguments);
}

TShellRun RunShell(const QStringList &arguments, int timeoutMs,
                   const QProcessEnvironment &environment)
{
    QProcess ks;
    QElapsedTimer clock;
    clock.start();
    StartShell(ks, arguments, environment);
    TShellRun run;
    if (!ks.waitForFinished(timeoutMs) || ks.exitStatus() != QProcess::NormalExit)
        return run;
    run.ms = clock.elapsed();
    run.status = ks.exitCode();
    run.out = ks.readAllStandardOutput();
    run.err = ks.readAllStandardError();
    return run;
}

TLinkedScale::TLinkedScale(const QStringList &arguments, const QString &linkName)
    : FLink(FDir.filePath(linkName)), FScale(QStringList(arguments) << "--link" << FLink)
{}

int CountEvents(const QList<TRecordLine> &record, const char *event)
{
    return int(std::count_if(record.begin(), record.end(),
                             [&](const TRecordLine &line) { return line.event == event; }));
}

bool RecordEnded(const QString &record)
{
    const QList<TRecordLine> lines = ReadRecordFile(record);
    return !lines.isEmpty() && lines.last().event == QByteArray(RecordEvent::End);
}
