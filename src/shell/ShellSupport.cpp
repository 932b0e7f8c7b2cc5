#include "shell/ShellSupport.h"

#include "platform/CodePage1250.h"
#include "platform/QtComPort.h"
#include "platform/StopSignals.h"
#include "session/LineKeeper.h"
#include "session/ProfileTable.h"
#include "session/SessionRecord.h"
#include "text/ConvertError.h"
#include "text/EscapeNotation.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// How often a slow write's wait looks whether the write finished or ran out of time.
constexpr int WriteLookMs = 20;

// Waits for a write the line is slow to take, as long as its time-out allows and no signal
// came; what is not taken then is discarded by the port.
void AwaitWrite(const TWriteProgress &progress, const TStopSignals &stop)
{
    QEventLoop loop;
    QTimer look;
    look.setInterval(WriteLookMs);
    const auto over = [&] {
        return progress.finished() || progress.deadline.hasExpired() || stop.Caught() != 0;
    };
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (over())
            loop.quit();
    });
    QObject::connect(&stop, &TStopSignals::Stopped, &loop, &QEventLoop::quit);
    if (over())
        return;
    look.start();
    loop.exec();
}

} // namespace

bool TShellTerminal::Print(const QByteArray &bytes, int &failure) const
{
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
        std::fflush(stdout) == 0;
    failure = written ? 0 : errno;
    if (!written)
        std::clearerr(stdout);
    return written;
}

int TShellTerminal::Output(const QByteArray &bytes) const
{
    int failure = 0;
    if (Print(bytes, failure))
        return 0;
    if (failure == EPIPE)
        return TStopSignals::ExitStatus(SIGPIPE);
    Complain("cannot write the standard output: " + QByteArray(std::strerror(failure)));
    return ssBadArguments;
}

QString TShellTerminal::Readable(const QByteArray &cp1250Text) const
{
    if (FDevice.isEmpty())
        return FromCp1250(cp1250Text);
    const QString device = QFile::decodeName(FDevice);
    QString text;
    qsizetype from = 0;
    for (qsizetype at = cp1250Text.indexOf(FDevice); at >= 0;
         at = cp1250Text.indexOf(FDevice, from)) {
        text += FromCp1250(cp1250Text.mid(from, at - from)) + device;
        from = at + FDevice.size();
    }
    return text + FromCp1250(cp1250Text.mid(from));
}

void TShellTerminal::Say(std::FILE *stream, const QByteArray &cp1250Text) const
{
    SayText(stream, Readable(cp1250Text));
}

void TShellTerminal::SayText(std::FILE *stream, const QString &text) const
{
    const QByteArray line = FText.Write(text) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

void TShellTerminal::Complain(const QByteArray &cp1250Text) const
{
    Say(stderr, "ks: " + cp1250Text);
}

std::unique_ptr<TStopSignals> ShellStopSignals()
{
    return std::make_unique<TStopSignals>(
        std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP, SIGPIPE});
}

bool ResolveQuery(const TCommandLine &line, const QStringList &profilePlaces,
                  const TShellTerminal &terminal, TShellQuery &query, QByteArray &message)
{
    if (line.command == TShellCommand::Scan && line.any)
        return true;
    if (line.query && line.query->isEmpty()) {
        message = "the query is empty";
        return false;
    }
    if (line.fragment && line.fragment->isEmpty()) {
        message = "the fragment is empty";
        return false;
    }
    TProfile profile;
    profile.Query = line.query.value_or(QByteArray());
    profile.Fragment = line.fragment.value_or(QByteArray());
    if (line.profile) {
        const TProfileTable table = LoadProfileTable(profilePlaces, BuiltInProfiles());
        if (!table.complaint.isEmpty())
            terminal.Complain(table.complaint);
        if (!FindProfile(*table.ini, *line.profile, profile)) {
            message = "no profile named \"" + *line.profile + "\"";
            return false;
        }
    }
    // a fragment given replaces the profile's
    query.fragment = line.fragment.value_or(profile.Fragment);
    // without a fragment the scan goes by format, as the window's does, and sends no query
    if (line.command == TShellCommand::Scan && query.fragment.isEmpty()) {
        terminal.Say(stderr, "the profile \"" + line.profile.value_or(QByteArray()) +
                                 "\" has no fragment: the scan looks for a frame of any known "
                                 "scale format and sends no query");
        return true;
    }
    try {
        query.query = DecodeEscapes(profile.Query);
    } catch (const EConvertError &error) {
        message = "the query does not read: " + QByteArray(error.what());
        return false;
    }
    // --weigh without a query listens
    if (query.query.isEmpty() && line.command != TShellCommand::Weigh) {
        message = "the profile \"" + line.profile.value_or(QByteArray()) + "\" has no query";
        return false;
    }
    if (query.query.isEmpty() && line.everyMs) {
        message = "the profile \"" + line.profile.value_or(QByteArray()) +
                  "\" has no query for --every to repeat";
        return false;
    }
    query.settingsText = profile.Settings;
    return true;
}

std::unique_ptr<TConsoleSession> OpenShellSession(const TCommandLine &line,
                                                  const TLineSettings &settings,
                                                  const TShellTerminal &terminal,
                                                  const TStopSignals &stop)
{
    std::unique_ptr<TRecordWriter> record;
    try {
        if (line.log)
            record = OpenRecord(*line.log);
    } catch (const ERecordError &error) {
        // the file's name as the file system has it
        terminal.SayText(stderr, QStringLiteral("ks: cannot write the record ") +
                                     QFile::decodeName(error.what()));
        return nullptr;
    }
    auto port = std::make_unique<TQtComPort>(QList<QByteArray>{line.device});
    port->SetPort(line.device);
    port->SetBaudRate(settings.baudRate);
    port->SetParity(settings.parity);
    port->SetDataBits(settings.dataBits);
    port->SetStopBits(settings.stopBits);
    port->SetWriteWait([&stop](const TWriteProgress &progress) { AwaitWrite(progress, stop); });
    auto session = std::make_unique<TConsoleSession>(
        std::move(port), std::make_unique<TSystemClock>(), std::move(record));
    QObject::connect(&session->Record(), &TSessionRecord::Failed,
                     [terminal](const QByteArray &text) { terminal.Complain(text); });
    const QMetaObject::Connection told =
        QObject::connect(&session->Line(), &TLineKeeper::Message,
                         [terminal](const QByteArray &text) { terminal.Complain(text); });
    if (!session->Line().OpenOnly(line.device))
        return nullptr;
    QObject::disconnect(told);
    session->StartRxClock();
    return session;
}
