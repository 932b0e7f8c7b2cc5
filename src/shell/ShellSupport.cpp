#include "shell/ShellSupport.h"

#include "platform/CodePage1250.h"
#include "platform/NetComPort.h"
#include "platform/QtComPort.h"
#include "platform/StopSignals.h"
#include "session/LineKeeper.h"
#include "session/ProfileTable.h"
#include "session/SessionRecord.h"
#include "shell/ShellEnglish.h"
#include "text/ConvertError.h"
#include "text/EscapeNotation.h"

#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

namespace {

// How often a slow write's wait looks whether the write finished or ran out of time.
constexpr int WriteLookMs = 20;

// Waits for a write the line is slow to take, as long as its time-out and the command's allow
// and no signal came; what is not taken then is discarded by the port.
void AwaitWrite(const TWriteProgress &progress, const TStopSignals &stop,
                const QDeadlineTimer &deadline)
{
    QEventLoop loop;
    QTimer look;
    look.setInterval(WriteLookMs);
    const auto over = [&] {
        return progress.finished() || progress.deadline.hasExpired() || deadline.hasExpired() ||
               stop.Caught() != 0;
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

// The port object for the command's device: a device server's for a network name.
std::unique_ptr<TComPort> CommandPort(const QByteArray &device)
{
    if (IsNetPortName(device))
        return std::make_unique<TNetComPort>(QList<QByteArray>{device});
    return std::make_unique<TQtComPort>(QList<QByteArray>{device});
}

// The profiles there are, for a name that is none of them: one line, each name quoted.
QString ProfileNamesText(const TProfileTable &table)
{
    const QList<QByteArray> names = table.ini->EntryNames(ProfileSection);
    QStringList quoted;
    for (const QByteArray &name : names)
        quoted << QLatin1Char('"') + FromCp1250(name) + QLatin1Char('"');
    const QString where = table.path.isEmpty() ? QStringLiteral("built in; no ks.ini was found")
                                               : QStringLiteral("from ") + table.path;
    return QStringLiteral("ks: the profiles (%1): %2")
        .arg(where, quoted.join(QStringLiteral(", ")));
}

// A profile file that could not be read, or that holds no profile; nothing when all is well.
QString ProfileFileText(const TProfileTable &table)
{
    if (table.path.isEmpty())
        return {};
    if (!table.error.isEmpty())
        return QStringLiteral("ks: the profile file %1 cannot be read: %2")
            .arg(table.path, table.error);
    if (table.ini->EntryNames(ProfileSection).isEmpty())
        return QStringLiteral("ks: the profile file %1 holds no profile").arg(table.path);
    return {};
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
    SayText(stream, Readable(FDevice.isEmpty() ? cp1250Text : InEnglish(cp1250Text, FDevice)));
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
        const QString complaint = ProfileFileText(table);
        if (!complaint.isEmpty())
            terminal.SayText(stderr, complaint);
        if (!FindProfile(*table.ini, *line.profile, profile)) {
            terminal.Complain("no profile named \"" + *line.profile + "\"");
            // an empty table has been told of already
            if (!table.ini->EntryNames(ProfileSection).isEmpty())
                terminal.SayText(stderr, ProfileNamesText(table));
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

QByteArray ShortWriteText(qsizetype written, qsizetype size, const QDeadlineTimer &deadline,
                          int timeoutMs)
{
    const QByteArray took = QByteArray::number(written);
    const QByteArray of = QByteArray::number(size);
    if (deadline.hasExpired())
        return "the time-out (" + QByteArray::number(timeoutMs) +
               " ms) ran out while the query went out: the line took " + took + " of its " + of +
               " bytes";
    return "the line took " + took + " of the query's " + of + " bytes in time";
}

std::unique_ptr<TConsoleSession> OpenShellSession(const TCommandLine &line,
                                                  const TLineSettings &settings,
                                                  const TShellTerminal &terminal,
                                                  const TStopSignals &stop,
                                                  const QDeadlineTimer &deadline)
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
    // The writer's own words, "FILE: REASON", in the file system's characters; said once.
    if (record)
        QObject::connect(record.get(), &TRecordWriter::Failed, record.get(),
                         [terminal](const QByteArray &message) {
                             terminal.SayText(stderr,
                                              QStringLiteral("ks: cannot write the record ") +
                                                  QString::fromLocal8Bit(message) +
                                                  QStringLiteral("; the command goes on "
                                                                 "without it"));
                         });
    std::unique_ptr<TComPort> port = CommandPort(line.device);
    port->SetPort(line.device);
    port->SetBaudRate(settings.baudRate);
    port->SetParity(settings.parity);
    port->SetDataBits(settings.dataBits);
    port->SetStopBits(settings.stopBits);
    port->SetWriteWait([&stop, &deadline](const TWriteProgress &progress) {
        AwaitWrite(progress, stop, deadline);
    });
    auto session = std::make_unique<TConsoleSession>(
        std::move(port), std::make_unique<TSystemClock>(), std::move(record));
    // the keeper's message is the window's, in Hungarian: the cause is said in English
    std::optional<ESerialError> failure;
    const QMetaObject::Connection told =
        QObject::connect(&session->Line(), &TLineKeeper::OpenFailed,
                         [&failure](const ESerialError &error) { failure = error; });
    const bool opened = session->Line().OpenOnly(line.device);
    QObject::disconnect(told);
    if (!opened) {
        terminal.Complain(failure ? OpenFailureInEnglish(line.device, *failure)
                                  : "the serial port " + line.device + " did not open");
        return nullptr;
    }
    session->StartRxClock();
    return session;
}
