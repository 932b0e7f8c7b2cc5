#include "shell/Shell.h"

#include "shell/ShellAsk.h"
#include "shell/ShellScan.h"
#include "shell/ShellSupport.h"
#include "platform/Profile.h"
#include "platform/QtComPort.h"

namespace {

int ListPorts()
{
    TQtComPort machine;
    for (const QByteArray &port : machine.ListPorts())
        Say(stdout, port);
    return ssDone;
}

// --settings as given, else the profile's (read as the window reads it), else the window's
// start-up settings.
bool AskSettings(const TCommandLine &line, const TShellQuery &query, TLineSettings &settings)
{
    if (line.settings)
        return ReadSettingsText(*line.settings, settings);
    if (!query.settingsText.isEmpty())
        settings = ProfileLineSettings(query.settingsText);
    return true;
}

int Scan(const TCommandLine &line, const TShellQuery &query)
{
    if (query.fragment.isEmpty()) {
        Complain("the profile \"" + line.profile.value_or(QByteArray()) +
                 "\" has no fragment to look for: give --fragment TEXT");
        return ssBadArguments;
    }
    const std::unique_ptr<TConsoleSession> session = OpenShellSession(line, TLineSettings{});
    if (!session)
        return ssBadArguments;
    TShellScan scan(*session, query, line.delayMs, line.all);
    return scan.Run();
}

int Ask(const TCommandLine &line, const TShellQuery &query)
{
    TLineSettings settings;
    if (!AskSettings(line, query, settings)) {
        Complain("not line settings: \"" + line.settings.value_or(QByteArray()) +
                 "\" (e.g. 4800,E,8,1)");
        return ssBadArguments;
    }
    const std::unique_ptr<TConsoleSession> session = OpenShellSession(line, settings);
    if (!session)
        return ssBadArguments;
    session->SetPacketGap(line.gapMs);
    TShellAsk ask(*session, query.query, line.count, line.timeoutMs);
    return ask.Run();
}

} // namespace

int RunShellCommand(const TCommandLine &line, const QStringList &profilePlaces)
{
    if (line.command == TShellCommand::ListPorts)
        return ListPorts();
    TShellQuery query;
    QByteArray message;
    if (!ResolveQuery(line, profilePlaces, query, message)) {
        Complain(message);
        return ssBadArguments;
    }
    return line.command == TShellCommand::Scan ? Scan(line, query) : Ask(line, query);
}
