#include "shell/Shell.h"

#include "platform/LineSettings.h"
#include "platform/NetPortName.h"
#include "platform/Profile.h"
#include "platform/QtComPort.h"
#include "shell/PortListing.h"
#include "shell/ShellAsk.h"
#include "shell/ShellScan.h"
#include "shell/ShellSupport.h"
#include "shell/ShellWeigh.h"

namespace {

// Whole paths first, which a script can open as they are; nothing is opened to tell the rest.
int ListPorts(const TShellTerminal &terminal)
{
    TQtComPort machine;
    const TDeviceIdentifier identifier;
    QByteArray list;
    for (const QByteArray &port : machine.ListPorts())
        list += PortListingLine(ReadPortFacts(DevicePath(port), identifier)) + '\n';
    int failure = 0;
    return terminal.Print(list, failure) ? ssDone : ssBadArguments;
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

int Scan(const TCommandLine &line, const TShellQuery &query, const TShellTerminal &terminal,
         const TStopSignals &stop)
{
    // nothing to step through: the device server's configuration decides the line
    if (IsRawNetPortName(line.device)) {
        terminal.Complain("the scan cannot run on " + line.device +
                          ": a socket:// port carries bytes alone, and the device server's own "
                          "configuration decides the line settings; scan through rfc2217:// "
                          "instead");
        return ssBadArguments;
    }
    const std::unique_ptr<TConsoleSession> session =
        OpenShellSession(line, TLineSettings{}, terminal, stop);
    if (!session)
        return ssBadArguments;
    TShellScan scan(*session, terminal, stop, query, line.delayMs, line.all);
    return scan.Run();
}

// A session at the settings of --ask and --weigh, with their packet gap, its writes ending at
// `deadline`; null, told, when the settings do not read or the port does not open.
std::unique_ptr<TConsoleSession> OpenAtSettings(const TCommandLine &line, const TShellQuery &query,
                                                const TShellTerminal &terminal,
                                                const TStopSignals &stop,
                                                const QDeadlineTimer &deadline)
{
    TLineSettings settings;
    if (!AskSettings(line, query, settings)) {
        terminal.Complain("not line settings: \"" + line.settings.value_or(QByteArray()) +
                          "\" (e.g. 4800,E,8,1)");
        return nullptr;
    }
    std::unique_ptr<TConsoleSession> session =
        OpenShellSession(line, settings, terminal, stop, deadline);
    if (session)
        session->SetPacketGap(line.gapMs);
    return session;
}

int Ask(const TCommandLine &line, const TShellQuery &query, const TShellTerminal &terminal,
        const TStopSignals &stop)
{
    // the command's time, its write's too: outlives the session, whose writes watch it
    QDeadlineTimer deadline(QDeadlineTimer::Forever);
    const std::unique_ptr<TConsoleSession> session =
        OpenAtSettings(line, query, terminal, stop, deadline);
    if (!session)
        return ssBadArguments;
    TShellAsk ask(*session, terminal, stop, query.query, line.count, line.timeoutMs, deadline);
    return ask.Run();
}

int Weigh(const TCommandLine &line, const TShellQuery &query, const TShellTerminal &terminal,
          const TStopSignals &stop)
{
    // the wait for the next reading, a query's write included: outlives the session
    QDeadlineTimer deadline(QDeadlineTimer::Forever);
    const std::unique_ptr<TConsoleSession> session =
        OpenAtSettings(line, query, terminal, stop, deadline);
    if (!session)
        return ssBadArguments;
    TWeighOptions options;
    options.query = query.query;
    options.everyMs = line.everyMs.value_or(WeighEveryMs);
    options.csv = line.csv;
    options.dialect = line.semicolons ? TCsvDialect::Semicolon : TCsvDialect::Comma;
    options.stable = line.stable;
    options.weighingSteps = line.perWeighing ? line.weighingSteps : 0;
    options.count = line.count;
    options.timeoutMs = line.timeoutMs;
    TShellWeigh weigh(*session, terminal, stop, options, deadline);
    return weigh.Run();
}

} // namespace

int RunShellCommand(const TCommandLine &line, const QStringList &profilePlaces,
                    const TTerminalText &text)
{
    const TShellTerminal terminal(text, line.device);
    if (line.command == TShellCommand::ListPorts)
        return ListPorts(terminal);
    TShellQuery query;
    QByteArray message;
    if (!ResolveQuery(line, profilePlaces, terminal, query, message)) {
        if (!message.isEmpty())
            terminal.Complain(message);
        return ssBadArguments;
    }
    // Before the port opens: from here on, a signal ends the command in order. The session
    // goes before the signals' watch, so that the record's end is written under it.
    const std::unique_ptr<TStopSignals> stop = ShellStopSignals();
    switch (line.command) {
    case TShellCommand::Scan:
        return Scan(line, query, terminal, *stop);
    case TShellCommand::Weigh:
        return Weigh(line, query, terminal, *stop);
    default:
        return Ask(line, query, terminal, *stop);
    }
}
