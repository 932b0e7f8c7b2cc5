#include "shell/ShellSupport.h"

#include "platform/CodePage1250.h"
#include "platform/QtComPort.h"
#include "session/LineKeeper.h"
#include "session/PortMessages.h"
#include "session/ProfileTable.h"
#include "session/SessionRecord.h"
#include "text/ConvertError.h"
#include "text/EscapeNotation.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the pipe that carries a signal into the loop; -1 while none is watched.
volatile std::sig_atomic_t GInterruptPipe = -1;

void OnInterrupt(int)
{
    const int saved = errno;
    const char byte = 0;
    if (GInterruptPipe >= 0) [[maybe_unused]]
        const ssize_t ignored = ::write(GInterruptPipe, &byte, 1);
    errno = saved;
}

int Pipe[2] = {-1, -1};

} // namespace

void Say(std::FILE *stream, const QByteArray &cp1250Text)
{
    std::fprintf(stream, "%s\n", FromCp1250(cp1250Text).toLocal8Bit().constData());
    std::fflush(stream);
}

void Complain(const QByteArray &cp1250Text)
{
    Say(stderr, "ks: " + cp1250Text);
}

TInterrupt::TInterrupt(QObject *parent) : QObject(parent)
{
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    GInterruptPipe = Pipe[1];
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    FNotifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TInterrupt::Interrupted);
}

TInterrupt::~TInterrupt()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    GInterruptPipe = -1;
    FNotifier.reset();
    for (int &end : Pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

bool ResolveQuery(const TCommandLine &line, const QStringList &profilePlaces, TShellQuery &query,
                  QByteArray &message)
{
    TProfile profile;
    profile.Query = line.query.value_or(QByteArray());
    profile.Fragment = line.fragment.value_or(QByteArray());
    if (line.profile) {
        const TProfileTable table = LoadProfileTable(profilePlaces, BuiltInProfiles());
        if (!table.complaint.isEmpty())
            Complain(table.complaint);
        if (!FindProfile(*table.ini, *line.profile, profile)) {
            message = "no profile named \"" + *line.profile + "\"";
            return false;
        }
    }
    try {
        query.query = DecodeEscapes(profile.Query);
    } catch (const EConvertError &error) {
        message = "the query does not read: " + QByteArray(error.what());
        return false;
    }
    if (query.query.isEmpty()) {
        message = "the profile \"" + line.profile.value_or(QByteArray()) + "\" has no query";
        return false;
    }
    // a fragment given replaces the profile's
    query.fragment = line.fragment.value_or(profile.Fragment);
    query.settingsText = profile.Settings;
    return true;
}

std::unique_ptr<TConsoleSession> OpenShellSession(const TCommandLine &line,
                                                  const TLineSettings &settings)
{
    std::unique_ptr<TRecordWriter> record;
    try {
        if (line.log)
            record = OpenRecord(*line.log);
    } catch (const ERecordError &error) {
        Complain("cannot write the record " + QByteArray(error.what()));
        return nullptr;
    }
    auto port = std::make_unique<TQtComPort>(QList<QByteArray>{line.device});
    port->SetPort(line.device);
    port->SetBaudRate(settings.baudRate);
    port->SetParity(settings.parity);
    port->SetDataBits(settings.dataBits);
    port->SetStopBits(settings.stopBits);
    auto session = std::make_unique<TConsoleSession>(
        std::move(port), std::make_unique<TSystemClock>(), std::move(record));
    QObject::connect(&session->Record(), &TSessionRecord::Failed,
                     [](const QByteArray &text) { Complain(text); });
    const QMetaObject::Connection told = QObject::connect(
        &session->Line(), &TLineKeeper::Message, [](const QByteArray &text) { Complain(text); });
    if (!session->Line().OpenOnly(line.device))
        return nullptr;
    QObject::disconnect(told);
    session->StartRxClock();
    return session;
}
