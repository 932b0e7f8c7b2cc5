/*
 * Runs the simulator as a child process and keeps the first line of its standard output as FPath.
 * Later queries reread its log file from FDir, and two user signals steer it while it runs. If the
 * start fails or times out, FPath is never assigned.
 */
#include "support/PtySimulator.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>

namespace {
constexpr int StartTimeoutMs = 10000;
}

TPtySimulator::TPtySimulator(const QStringList &arguments, bool keepErrors)
{
    FProcess.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                              : QProcess::ForwardedErrorChannel);
    FProcess.start(Program(), QStringList(arguments) << "--log" << FDir.filePath("scalesim.log"));
    if (!FProcess.waitForStarted(StartTimeoutMs))
        return;
    const QDeadlineTimer deadline(StartTimeoutMs);
    // A read may bring only part of a line, so waiting repeats under one shared deadline and stops
    // early if the process exits.
    while (!FProcess.canReadLine() && !deadline.hasExpired() &&
           FProcess.state() == QProcess::Running)
        FProcess.waitForReadyRead(int(deadline.remainingTime()));
    if (FProcess.canReadLine())
        FPath = FProcess.readLine().trimmed();
}

TPtySimulator::~TPtySimulator()
{
    if (!Running())
        return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(StartTimeoutMs))
        FProcess.kill();
    FProcess.waitForFinished();
}

QString TPtySimulator::Program()
{
    const QString fromBuild = qEnvironmentVariable("KS_BUILD_DIR") + "/tools/ks-scalesim";
    // With the variable unset, fromBuild would be "/tools/ks-scalesim" at the file system root,
    // hence the separate check.
    if (qEnvironmentVariableIsSet("KS_BUILD_DIR") && QFileInfo(fromBuild).isExecutable())
        return fromBuild;
    return QStringLiteral(KS_SCALESIM_PATH);
}

QList<QByteArray> TPtySimulator::Log() const
{
    QFile file(FDir.filePath("scalesim.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QByteArray> TPtySimulator::LogLines(const QByteArray &fragment) const
{
    QList<QByteArray> found;
    for (const QByteArray &line : Log())
        if (line.contains(fragment))
            found.append(line);
    return found;
}

bool TPtySimulator::WaitForLog(const QByteArray &fragment, int timeoutMs) const
{
    // Each poll rereads the whole log, so a matching line written before the call satisfies it at
    // once.
    return QTest::qWaitFor([&] { return !LogLines(fragment).isEmpty(); }, timeoutMs);
}

QByteArray TPtySimulator::Errors() const
{
    // Reading drains the channel, so the text is accumulated and every call returns all of it so
    // far.
    FErrors += FProcess.readAllStandardError();
    return FErrors;
}

void TPtySimulator::HangUp()
{
    // processId is 0 once the process has ended, and kill with 0 would signal the test's own
    // process group.
    if (Running())
        ::kill(pid_t(FProcess.processId()), SIGUSR1);
}

void TPtySimulator::TogglePlug()
{
    if (Running())
        ::kill(pid_t(FProcess.processId()), SIGUSR2);
}

int TPtySimulator::ExitStatus() const
{
    if (Running() || FProcess.exitStatus() != QProcess::NormalExit)
        return -1;
    return FProcess.exitCode();
}

bool TPtySimulator::WaitForExit(int timeoutMs)
{
    return !Running() || FProcess.waitForFinished(timeoutMs);
}
