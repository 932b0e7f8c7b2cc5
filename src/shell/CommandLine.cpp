#include "shell/CommandLine.h"

#include <QCommandLineParser>
#include <algorithm>
#include <functional>

namespace {

const char Description[] =
    "Skalitor: test console for weighing scales on a serial line.\n"
    "Sends a scale's query, shows every byte that comes back, cuts packets by idle time,\n"
    "repeats queries, answers as a scale and scans line settings.\n"
    "Qt's own options (-platform, -display, -style, -reverse, ...) are accepted too.\n"
    "\n"
    "The profiles are read from the first \"ks.ini\" found of:\n"
    "  1. ks.ini beside the program file,\n"
    "  2. $XDG_CONFIG_HOME/skalitor/ks.ini (by default ~/.config/skalitor/ks.ini),\n"
    "  3. skalitor/ks.ini in each of $XDG_CONFIG_DIRS (by default /etc/xdg);\n"
    "without one, the four built-in profiles are offered.\n"
    "The window's keys and modes are described in \"man ks\".\n"
    "\n"
    "From the shell, without a window (no display needed):\n"
    "  ks --scan DEVICE (--profile NAME | --query TEXT --fragment TEXT) [--delay MS] [--all]\n"
    "      tries the 120 line settings as the window's scan does and prints the first that\n"
    "      answered with the fragment (all of them with --all), e.g. 1200,N,8,2.\n"
    "      Exit status 0 found, 1 not found, 2 bad arguments or a port that does not open,\n"
    "      130 stopped by Ctrl+C.\n"
    "  ks --ask DEVICE (--profile NAME | --query TEXT) [--settings B,P,D,S] [--gap MS]\n"
    "          [--timeout MS] [--count N]\n"
    "      sends the query and prints each answer packet, cut by idle time as the window\n"
    "      cuts them, as a line in escape notation. Exit status 0 when N packets came,\n"
    "      1 when not within the time-out (what came is printed), 2 as above.\n"
    "  ks --list-ports\n"
    "      the machine's serial ports, one a line, in the order F2 walks them.\n"
    "Both --scan and --ask take --log FILE too.";

// The shell's options and the commands that take each; the window takes none of them.
struct TShellOption {
    const char *name;
    bool scan;
    bool ask;
};
constexpr TShellOption ShellOptions[] = {
    {"profile", true, true}, {"query", true, true},    {"fragment", true, false},
    {"delay", true, false},  {"all", true, false},     {"settings", false, true},
    {"gap", false, true},    {"timeout", false, true}, {"count", false, true},
};

QCommandLineOption Option(const char *name, const char *description, const char *value = nullptr)
{
    return value ? QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                                      QString::fromLatin1(value))
                 : QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description));
}

QList<QCommandLineOption> Options()
{
    return {
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           QStringLiteral("Show this help and exit.")),
        Option("version", "Show the program's version and exit."),
        Option("port",
               "Use DEVICE (repeatable) instead of the machine's serial ports, e.g. a "
               "pseudo-terminal of ks-scalesim.",
               "DEVICE"),
        Option("log",
               "Append a record of the session to FILE: every chunk sent and received, the "
               "port's settings, modes and line errors, one tab-separated line each; "
               "ks-scalesim --replay FILE plays it back.",
               "FILE"),
        Option("scan", "Scan the line settings of DEVICE from the shell (see above).", "DEVICE"),
        Option("ask", "Send a query on DEVICE from the shell and print the answer.", "DEVICE"),
        Option("list-ports", "Print the machine's serial ports and exit."),
        Option("profile", "The query and fragment (and for --ask the settings) of a profile.",
               "NAME"),
        Option("query", "The query, in escape notation (#013 and @0D are CR).", "TEXT"),
        Option("fragment", "The piece of the answer the scan looks for, as written.", "TEXT"),
        Option("delay", "Milliseconds the scan waits after each query (default 330).", "MS"),
        Option("all", "Scan all 120 settings and print every one that answered."),
        Option("settings",
               "Line settings for --ask, e.g. 4800,E,8,1 (default: the profile's, else "
               "4800,N,8,1).",
               "B,P,D,S"),
        Option("gap", "Milliseconds of silence that end a packet (default 100).", "MS"),
        Option("timeout", "Milliseconds the answer packets may take in all (default 1000).", "MS"),
        Option("count", "Answer packets to wait for (default 1).", "N"),
    };
}

// A whole number of at least `least`; false with the reason in `error`.
bool ReadNumber(const QCommandLineParser &parser, const char *name, int least, int &value,
                QString &error)
{
    if (!parser.isSet(QString::fromLatin1(name)))
        return true;
    bool ok = false;
    const QString text = parser.value(QString::fromLatin1(name));
    const int read = text.toInt(&ok);
    if (ok && read >= least) {
        value = read;
        return true;
    }
    error = QStringLiteral("--%1 needs a whole number of at least %2, not \"%3\"")
                .arg(QString::fromLatin1(name))
                .arg(least)
                .arg(text);
    return false;
}

std::optional<QByteArray> Text(const QCommandLineParser &parser, const char *name)
{
    if (!parser.isSet(QString::fromLatin1(name)))
        return std::nullopt;
    return parser.value(QString::fromLatin1(name)).toLocal8Bit();
}

TShellCommand Command(const QCommandLineParser &parser, QString &error)
{
    const bool scan = parser.isSet(QStringLiteral("scan"));
    const bool ask = parser.isSet(QStringLiteral("ask"));
    const bool list = parser.isSet(QStringLiteral("list-ports"));
    if (int(scan) + int(ask) + int(list) > 1) {
        error = QStringLiteral("--scan, --ask and --list-ports are one command each: give one");
        return TShellCommand::None;
    }
    return scan   ? TShellCommand::Scan
           : ask  ? TShellCommand::Ask
           : list ? TShellCommand::ListPorts
                  : TShellCommand::None;
}

// Each option belongs to the command that takes it.
QString MisplacedOption(const QCommandLineParser &parser, TShellCommand command)
{
    for (const TShellOption &option : ShellOptions) {
        if (!parser.isSet(QString::fromLatin1(option.name)))
            continue;
        const bool taken = (command == TShellCommand::Scan && option.scan) ||
                           (command == TShellCommand::Ask && option.ask);
        if (!taken)
            return QStringLiteral("--%1 goes with %2")
                .arg(QString::fromLatin1(option.name), option.scan && option.ask
                                                           ? QStringLiteral("--scan or --ask")
                                                       : option.scan ? QStringLiteral("--scan")
                                                                     : QStringLiteral("--ask"));
    }
    const bool shell = command != TShellCommand::None;
    if (shell && parser.isSet(QStringLiteral("port")))
        return QStringLiteral("--port is for the window; --scan and --ask name their device");
    if (command == TShellCommand::ListPorts && parser.isSet(QStringLiteral("log")))
        return QStringLiteral("--log goes with --scan, --ask or the window");
    return {};
}

// What each command needs besides its device.
QString MissingOption(const TCommandLine &line)
{
    if (line.command != TShellCommand::Scan && line.command != TShellCommand::Ask)
        return {};
    if (line.profile && line.query)
        return QStringLiteral("give --profile or --query, not both");
    if (!line.profile && !line.query)
        return QStringLiteral("the query is missing: give --profile NAME or --query TEXT");
    if (line.command == TShellCommand::Scan && !line.profile && !line.fragment)
        return QStringLiteral("the scan looks for a fragment of the answer: give --fragment "
                              "TEXT or --profile NAME");
    if (line.device.isEmpty())
        return QStringLiteral("the device is missing");
    return {};
}

void ReadShellOptions(const QCommandLineParser &parser, TCommandLine &line)
{
    line.command = Command(parser, line.error);
    if (!line.error.isEmpty())
        return;
    line.error = MisplacedOption(parser, line.command);
    if (!line.error.isEmpty())
        return;
    if (line.command == TShellCommand::Scan)
        line.device = parser.value(QStringLiteral("scan")).toLocal8Bit();
    if (line.command == TShellCommand::Ask)
        line.device = parser.value(QStringLiteral("ask")).toLocal8Bit();
    line.profile = Text(parser, "profile");
    line.query = Text(parser, "query");
    line.fragment = Text(parser, "fragment");
    line.settings = Text(parser, "settings");
    line.all = parser.isSet(QStringLiteral("all"));
    const bool numbers = ReadNumber(parser, "delay", 0, line.delayMs, line.error) &&
                         ReadNumber(parser, "gap", 0, line.gapMs, line.error) &&
                         ReadNumber(parser, "timeout", 1, line.timeoutMs, line.error) &&
                         ReadNumber(parser, "count", 1, line.count, line.error);
    if (numbers)
        line.error = MissingOption(line);
}

} // namespace

TCommandLine ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are words after one dash (-platform, -style): never read them as letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addOptions(Options());

    TCommandLine line;
    line.helpText = parser.helpText();
    const bool parsed = parser.parse(arguments);
    // Help and version are answered also beside options that only the toolkit knows.
    line.help = parser.isSet(QStringLiteral("help"));
    line.version = parser.isSet(QStringLiteral("version"));
    if (!parsed) {
        line.error = parser.errorText();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.error = QStringLiteral("Unexpected argument: %1 (a device is given with --port)")
                         .arg(parser.positionalArguments().first());
        return line;
    }
    for (const QString &device : parser.values(QStringLiteral("port")))
        line.ports.append(device.toLocal8Bit());
    if (parser.isSet(QStringLiteral("log")))
        line.log = parser.value(QStringLiteral("log"));
    ReadShellOptions(parser, line);
    return line;
}
