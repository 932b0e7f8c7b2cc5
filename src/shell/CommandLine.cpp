#include "shell/CommandLine.h"

#include "platform/NetPortName.h"
#include "scale/ScaleReading.h"
#include "session/ScanThread.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

const char Description[] =
    "Skalitor: test console for weighing scales on a serial line.\n"
    "Sends a scale's query, shows every byte that comes back, cuts packets by idle time,\n"
    "repeats queries, answers as a scale and scans line settings.\n"
    "\n"
    "Without a command, the window opens:\n"
    "  ks [--port DEVICE]... [--log FILE] [Qt options]\n"
    "It needs a graphical display (DISPLAY or WAYLAND_DISPLAY, or -platform NAME). Qt's own\n"
    "options (-platform, -display, -style, -reverse, ...) are accepted for it.\n"
    "The profiles are read from the first \"ks.ini\" found of:\n"
    "  1. ks.ini beside the program file,\n"
    "  2. $XDG_CONFIG_HOME/skalitor/ks.ini (by default ~/.config/skalitor/ks.ini),\n"
    "  3. skalitor/ks.ini in each of $XDG_CONFIG_DIRS (by default /etc/xdg);\n"
    "without one, the four built-in profiles are offered.\n"
    "The window's keys and modes are described in \"man ks\".\n"
    "\n"
    "From the shell, without a window (no display needed), the command is the first\n"
    "argument and its options follow it:\n"
    "  ks --scan DEVICE (--profile NAME | --query TEXT --fragment TEXT | --any) [--delay MS]\n"
    "          [--all]\n"
    "      tries the %1 line settings as the window's scan does and prints the first that\n"
    "      answered with the fragment (all of them with --all), e.g. 1200,O,7,1. With\n"
    "      --any, or a profile without a fragment, the first at which a frame of a known\n"
    "      scale format came, and the format, e.g. 9600,O,7,1 toledo. Then each\n"
    "      combination first listens (300 ms at least); a scale that sends anything by\n"
    "      itself is sent nothing. Only where nothing came, once, in this order:\n"
    "        CR LF        ends a line left unfinished; an empty line is no command\n"
    "        SI CR LF     MT-SICS: the weight now; A&D: the same; WILDCAT: S sends it\n"
    "        Q CR LF      A&D: the weight now; SMA: the weight when stable; Sartorius: a\n"
    "                     beep\n"
    "        IP CR LF     Ohaus: the weight now; WILDCAT: P sends it; MT-SICS: ES\n"
    "        READ CR LF   Dini Argeo: the weight; A&D re-zeroes on R alone, not on READ\n"
    "        ESC P CR LF  Sartorius: the weight; A&D: the weight when stable\n"
    "      No format the console reads (Toledo, MT-SICS, SMA, A&D, Sartorius, Ohaus, CAS,\n"
    "      Dini Argeo) takes any of these lines for a zero, tare, print key, preset or\n"
    "      setting; Toledo's continuous-mode letters (P, S, T, Z, C) reach no scale,\n"
    "      which streams in that mode. SMA's LF W CR is left out: a Dini Argeo reads W as\n"
    "      a preset tare. A step lasts until the requests have left the line and had\n"
    "      time to be answered.\n"
    "      Exit status 0 found, 1 not found, 2 bad arguments, a port that does not open or\n"
    "      a line that broke, 130 stopped by Ctrl+C (129 SIGHUP, 141 SIGPIPE, 143 SIGTERM).\n"
    "  ks --ask DEVICE (--profile NAME | --query TEXT) [--settings B,P,D,S] [--gap MS]\n"
    "          [--timeout MS] [--count N]\n"
    "      sends the query and prints each answer packet, cut by idle time as the window\n"
    "      cuts them, as a line in escape notation, while it comes. The time-out counts\n"
    "      from the send's start and bounds the write too: a query that the line does not\n"
    "      take is given up there, with how many of its bytes went out. Exit status 0 when\n"
    "      N packets came, 1 when not within the time-out (what came is printed), others\n"
    "      as above.\n"
    "  ks --weigh DEVICE [--profile NAME | --settings B,P,D,S [--query TEXT]] [--every MS]\n"
    "          [--csv [--csv-separator C]] [--stable] [--per-weighing [--weighing-steps N]]\n"
    "          [--count N] [--timeout MS] [--gap MS]\n"
    "      prints each reading of the scale as it comes: local time, value, unit, stable\n"
    "      or moving, gross, net or tare, flags, format, e.g.\n"
    "        2024-05-06 14:03:12.345 123.45 kg stable gross - dini\n"
    "      The formats: %2.\n"
    "      It listens, or sends the query (a profile's too) every MS (default %3). A frame\n"
    "      that a pause longer than the gap cuts is read when its end comes. It ends after\n"
    "      N readings, or when none came for the time-out (default %4 ms), a query's write\n"
    "      included. Exit status 0 when readings came, 1 when none did (what came is\n"
    "      told), others as above.\n"
    "  ks --list-ports\n"
    "      the machine's serial ports, one a line, in the order F2 walks them: the device\n"
    "      path first, then, tab-separated, what is known of the port without opening it:\n"
    "      maker and model, USB ids, serial number, by-id and by-path links, and \"in use\n"
    "      by NAME (PID)\" when another program holds it.\n"
    "--scan, --ask and --weigh take --log FILE too. A profile's name, a query and a fragment\n"
    "are read in the terminal's character set and sent in code page 1250, as the window\n"
    "sends them; a word such as \"ask\" after --log or --profile is a value, never a command.\n"
    "A profile's name is found in any letter case, accented letters too (MÉRLEG finds\n"
    "Mérleg); a name that is none of them is answered with the names that are.\n"
    "The commands speak English: what the window tells in Hungarian (a port that does not\n"
    "open, a line that broke) they say in English.";

struct TCommandName {
    const char *name;
    TShellCommand command;
};
constexpr TCommandName Commands[] = {
    {"scan", TShellCommand::Scan},
    {"ask", TShellCommand::Ask},
    {"list-ports", TShellCommand::ListPorts},
    {"weigh", TShellCommand::Weigh},
};

// The shell's options and the commands that take each; the window takes none of them.
enum TTakers : unsigned { ForScan = 1, ForAsk = 2, ForWeigh = 4 };
struct TShellOption {
    const char *name;
    unsigned takers;
};
constexpr TShellOption ShellOptions[] = {
    {"profile", ForScan | ForAsk | ForWeigh},
    {"query", ForScan | ForAsk | ForWeigh},
    {"fragment", ForScan},
    {"delay", ForScan},
    {"all", ForScan},
    {"any", ForScan},
    {"settings", ForAsk | ForWeigh},
    {"gap", ForAsk | ForWeigh},
    {"timeout", ForAsk | ForWeigh},
    {"count", ForAsk | ForWeigh},
    {"every", ForWeigh},
    {"csv", ForWeigh},
    {"stable", ForWeigh},
    {"csv-separator", ForWeigh},
    {"per-weighing", ForWeigh},
    {"weighing-steps", ForWeigh},
};

unsigned TakerOf(TShellCommand command)
{
    switch (command) {
    case TShellCommand::Scan:
        return ForScan;
    case TShellCommand::Ask:
        return ForAsk;
    case TShellCommand::Weigh:
        return ForWeigh;
    default:
        return 0;
    }
}

// Qt's own options, as QGuiApplication, QApplication and the X11 platform take them: after one
// dash or two, each with its value as the next argument; the style's also after "=".
struct TToolkitOption {
    const char *name;
    bool value;
};
constexpr TToolkitOption ToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

// "toledo, mt-sics, ..."
QByteArray FormatNames()
{
    QByteArrayList names;
    for (int format = 0; format <= int(TScaleFormat::DiniArgeo); ++format)
        names << FormatName(TScaleFormat(format));
    return names.join(", ");
}

QString NameOf(const QString &argument)
{
    static const QRegularExpression dashes(QStringLiteral("^--?"));
    QString name = argument.section(QLatin1Char('='), 0, 0);
    return name.startsWith(QLatin1Char('-')) ? name.remove(dashes) : QString();
}

TShellCommand CommandNamed(const QString &name)
{
    for (const TCommandName &command : Commands)
        if (name == QLatin1String(command.name))
            return command.command;
    return TShellCommand::None;
}

const TToolkitOption *ToolkitOption(const QString &argument)
{
    const QString name = NameOf(argument);
    const bool joined = argument.contains(QLatin1Char('='));
    for (const TToolkitOption &option : ToolkitOptions) {
        if (name != QLatin1String(option.name))
            continue;
        const bool style = name.startsWith(QLatin1String("style"));
        if (!joined || style)
            return &option;
    }
    return nullptr;
}

// Takes Qt's options out of the window's arguments; whether -platform was among them.
QStringList WithoutToolkitOptions(const QStringList &arguments, bool &platformGiven)
{
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const TToolkitOption *option = i > 0 ? ToolkitOption(arguments[i]) : nullptr;
        if (!option) {
            left << arguments[i];
            continue;
        }
        platformGiven = platformGiven || QLatin1String(option->name) == QLatin1String("platform");
        if (option->value && !arguments[i].contains(QLatin1Char('=')))
            ++i;
    }
    return left;
}

const TNumberOption &Number(const char *name)
{
    const auto &table = NumberOptions();
    return *std::find_if(table.begin(), table.end(), [name](const TNumberOption &option) {
        return qstrcmp(option.name, name) == 0;
    });
}

// "0 to 60000"
QString Range(const char *name)
{
    const TNumberOption &option = Number(name);
    return QStringLiteral("%1 to %2").arg(option.least).arg(option.most);
}

QCommandLineOption Option(const char *name, const QString &description, const char *value = nullptr)
{
    return value ? QCommandLineOption(QString::fromLatin1(name), description,
                                      QString::fromLatin1(value))
                 : QCommandLineOption(QString::fromLatin1(name), description);
}

QList<QCommandLineOption> Options()
{
    const int combinations = ScanCombinations();
    return {
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           QStringLiteral("Show this help and exit.")),
        Option("version", QStringLiteral("Show the program's version and exit.")),
        Option("port",
               QStringLiteral("The window: use DEVICE (repeatable) instead of the machine's "
                              "serial ports, e.g. a pseudo-terminal of ks-scalesim, or a serial "
                              "device server's port, rfc2217://HOST:PORT or socket://HOST:PORT "
                              "(every DEVICE of the window then such a name)."),
               "DEVICE"),
        Option("log",
               QStringLiteral("Append a record of the session to FILE: every chunk sent and "
                              "received, the port's settings, modes and line errors, one "
                              "tab-separated line each; ks-scalesim --replay FILE plays it back."),
               "FILE"),
        Option("scan", QStringLiteral("Command: scan the line settings of DEVICE (see above)."),
               "DEVICE"),
        Option("ask", QStringLiteral("Command: send a query on DEVICE and print the answer."),
               "DEVICE"),
        Option("list-ports", QStringLiteral("Command: print the machine's serial ports and exit.")),
        Option("weigh", QStringLiteral("Command: print the readings of the scale on DEVICE."),
               "DEVICE"),
        Option("profile",
               QStringLiteral("The query and fragment (and for --ask the settings) of a profile."),
               "NAME"),
        Option("query", QStringLiteral("The query, in escape notation (#013 and @0D are CR)."),
               "TEXT"),
        Option("fragment",
               QStringLiteral("The piece of the answer the scan looks for, as written."), "TEXT"),
        Option("delay",
               QStringLiteral("Milliseconds the scan waits after each query, %1 (default 330).")
                   .arg(Range("delay")),
               "MS"),
        Option("all", QStringLiteral("Scan all %1 settings and print every one that answered.")
                          .arg(combinations)),
        Option("any", QStringLiteral("Scan for any known scale format, without a profile: "
                                     "listen, and send read-only requests only where nothing "
                                     "came.")),
        Option("settings",
               QStringLiteral("Line settings for --ask and --weigh, e.g. 4800,E,8,1 (default: "
                              "the profile's, else 4800,N,8,1)."),
               "B,P,D,S"),
        Option("gap",
               QStringLiteral("Milliseconds of silence that end a packet, %1 (default 100).")
                   .arg(Range("gap")),
               "MS"),
        Option("timeout",
               QStringLiteral("Milliseconds the answer packets may take in all, the query's "
                              "write included (default 1000), or --weigh waits for each reading "
                              "(default %2); %1.")
                   .arg(Range("timeout"))
                   .arg(WeighTimeoutMs),
               "MS"),
        Option("count",
               QStringLiteral("Answer packets to wait for (default 1), or readings to print "
                              "(default: no limit); %1.")
                   .arg(Range("count")),
               "N"),
        Option("every",
               QStringLiteral("Milliseconds between --weigh's queries, %1 (default %2).")
                   .arg(Range("every"))
                   .arg(WeighEveryMs),
               "MS"),
        Option("csv", QStringLiteral("--weigh prints CSV, with a header line.")),
        Option("csv-separator",
               QStringLiteral("With --csv: ',' (the default) or ';', which also writes the "
                              "weights with a decimal comma, as a spreadsheet in a locale such "
                              "as Hungarian or German opens it in columns."),
               "C"),
        Option("stable", QStringLiteral("--weigh prints only stable readings.")),
        Option("per-weighing",
               QStringLiteral("--weigh prints the first stable reading of each weighing and "
                              "nothing more until the load changes: a new weighing begins when "
                              "the weight has moved more than --weighing-steps display steps "
                              "from the one printed, or has come back within them of zero. "
                              "The wait for the time-out starts again with every reading.")),
        Option("weighing-steps",
               QStringLiteral("Display steps (units of the scale's last decimal) that make a "
                              "new weighing with --per-weighing, %1 (default %2).")
                   .arg(Range("weighing-steps"))
                   .arg(TWeighings::DefaultSteps),
               "N"),
    };
}

// The bytes of an argument: the parser sees each byte as one Latin-1 character, so that none is
// lost whatever the terminal's character set.
QByteArray Bytes(const QString &argument)
{
    return argument.toLatin1();
}

// A whole number within the option's range; false with the range in `error`.
bool ReadNumber(const QCommandLineParser &parser, const char *name, int &value, QString &error)
{
    if (!parser.isSet(QString::fromLatin1(name)))
        return true;
    const TNumberOption &option = Number(name);
    const QString text = parser.value(QString::fromLatin1(name));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const qint64 read = digits.match(text).hasMatch() ? text.toLongLong() : -1;
    if (read >= option.least && read <= option.most) {
        value = int(read);
        return true;
    }
    const QString what = *option.unit ? QStringLiteral("a whole number of milliseconds")
                                      : QStringLiteral("a whole number");
    error = QStringLiteral("--%1 takes %2 from %3, not \"%4\"")
                .arg(QString::fromLatin1(name), what, Range(name), text);
    return false;
}

// --csv-separator: a comma, or a semicolon with a decimal comma; false with the error.
bool ReadSeparator(const QCommandLineParser &parser, TCommandLine &line)
{
    if (!parser.isSet(QStringLiteral("csv-separator")))
        return true;
    const QString separator = parser.value(QStringLiteral("csv-separator"));
    if (!line.csv)
        line.error = QStringLiteral("--csv-separator goes with --csv");
    else if (separator != QLatin1String(",") && separator != QLatin1String(";"))
        line.error = QStringLiteral("--csv-separator takes ',' or ';' (with a decimal comma), "
                                    "not \"%1\"")
                         .arg(separator);
    line.semicolons = separator == QLatin1String(";");
    return line.error.isEmpty();
}

// A text option read in the terminal's character set and turned into code page 1250.
bool ReadText(const QCommandLineParser &parser, const char *name, const TTerminalText &terminal,
              std::optional<QByteArray> &bytes, QString &error)
{
    if (!parser.isSet(QString::fromLatin1(name)))
        return true;
    const std::optional<QString> text =
        terminal.Read(Bytes(parser.value(QString::fromLatin1(name))));
    if (!text) {
        error = QStringLiteral("--%1 is no text in the terminal's character set (%2)")
                    .arg(QString::fromLatin1(name), QString::fromLatin1(terminal.Charset()));
        return false;
    }
    QString unmappable;
    bytes = CodePageBytes(*text, unmappable);
    if (bytes)
        return true;
    error = QStringLiteral("--%1: \"%2\" is no character of code page 1250, the console's; a "
                           "byte can be written in escape notation (#ddd)")
                .arg(QString::fromLatin1(name), unmappable);
    return false;
}

// "--scan or --ask"
QString ShellOptionPlace(const TShellOption &option)
{
    QStringList commands;
    for (const TCommandName &command : Commands)
        if (option.takers & TakerOf(command.command))
            commands << QStringLiteral("--") + QString::fromLatin1(command.name);
    const QString last = commands.takeLast();
    return commands.isEmpty() ? last : commands.join(QStringLiteral(", ")) + " or " + last;
}

// Each option belongs to the command that takes it; a command comes first and alone.
QString MisplacedOption(const QCommandLineParser &parser, TShellCommand command)
{
    for (const TCommandName &other : Commands) {
        const bool given = parser.isSet(QString::fromLatin1(other.name));
        if (given && other.command != command)
            return QStringLiteral("--%1 is a command: it comes first, as in ks --%1%2 ...")
                .arg(QString::fromLatin1(other.name), other.command == TShellCommand::ListPorts
                                                          ? QString()
                                                          : QStringLiteral(" DEVICE"));
    }
    for (const TShellOption &option : ShellOptions) {
        if (!parser.isSet(QString::fromLatin1(option.name)))
            continue;
        if (!(option.takers & TakerOf(command)))
            return QStringLiteral("--%1 goes with %2")
                .arg(QString::fromLatin1(option.name), ShellOptionPlace(option));
    }
    const bool shell = command != TShellCommand::None;
    if (shell && parser.isSet(QStringLiteral("port")))
        return QStringLiteral("--port is for the window; a command names its device");
    if (command == TShellCommand::ListPorts && parser.isSet(QStringLiteral("log")))
        return QStringLiteral("--log goes with --scan, --ask, --weigh or the window");
    return {};
}

// A network name that does not read, with its reason; empty for a good one or a device path.
QString BadNetName(const QByteArray &device)
{
    QByteArray reason;
    if (!IsNetPortName(device) || ParseNetPortName(device, reason))
        return {};
    return QString::fromLocal8Bit(device + ": " + reason);
}

// The window's ports: device paths, or device servers' names, each well formed.
QString BadWindowPorts(const QList<QByteArray> &ports)
{
    for (const QByteArray &port : ports)
        if (const QString bad = BadNetName(port); !bad.isEmpty())
            return QStringLiteral("--port ") + bad;
    const auto network = std::count_if(ports.begin(), ports.end(), IsNetPortName);
    if (network > 0 && network < ports.size())
        return QStringLiteral("--port takes device paths or network names "
                              "(rfc2217://, socket://), not both");
    return {};
}

// What each command needs besides its device.
QString MissingOption(const TCommandLine &line)
{
    if (line.command == TShellCommand::None || line.command == TShellCommand::ListPorts)
        return {};
    if (line.device.isEmpty())
        return QStringLiteral("the device is missing");
    if (const QString bad = BadNetName(line.device); !bad.isEmpty())
        return bad;
    if (line.profile && line.query)
        return QStringLiteral("give --profile or --query, not both");
    if (line.command == TShellCommand::Weigh) {
        if (line.everyMs && !line.profile && !line.query)
            return QStringLiteral("--every repeats a query: give --query TEXT or --profile NAME");
        return {};
    }
    if (line.any) {
        if (line.profile || line.query || line.fragment)
            return QStringLiteral("--any scans for a scale format without a profile: leave out "
                                  "--profile, --query and --fragment");
        return {};
    }
    if (!line.profile && !line.query)
        return QStringLiteral("the query is missing: give --profile NAME or --query TEXT");
    if (line.command == TShellCommand::Scan && !line.profile && !line.fragment)
        return QStringLiteral("the scan looks for a fragment of the answer: give --fragment "
                              "TEXT, --profile NAME or --any");
    return {};
}

// The defaults that differ by command.
void CommandDefaults(TCommandLine &line)
{
    if (line.command != TShellCommand::Weigh)
        return;
    line.timeoutMs = WeighTimeoutMs;
    line.count = 0;
}

void ReadShellOptions(const QCommandLineParser &parser, const TTerminalText &terminal,
                      TCommandLine &line)
{
    line.error = MisplacedOption(parser, line.command);
    if (!line.error.isEmpty())
        return;
    for (const TCommandName &command : Commands)
        if (command.command == line.command && line.command != TShellCommand::ListPorts)
            line.device = Bytes(parser.value(QString::fromLatin1(command.name)));
    line.settings = parser.isSet(QStringLiteral("settings"))
                        ? std::optional(Bytes(parser.value(QStringLiteral("settings"))))
                        : std::nullopt;
    line.all = parser.isSet(QStringLiteral("all"));
    line.any = parser.isSet(QStringLiteral("any"));
    line.csv = parser.isSet(QStringLiteral("csv"));
    line.stable = parser.isSet(QStringLiteral("stable"));
    line.perWeighing = parser.isSet(QStringLiteral("per-weighing"));
    CommandDefaults(line);
    int every = WeighEveryMs;
    const bool read = ReadText(parser, "profile", terminal, line.profile, line.error) &&
                      ReadText(parser, "query", terminal, line.query, line.error) &&
                      ReadText(parser, "fragment", terminal, line.fragment, line.error) &&
                      ReadNumber(parser, "delay", line.delayMs, line.error) &&
                      ReadNumber(parser, "gap", line.gapMs, line.error) &&
                      ReadNumber(parser, "timeout", line.timeoutMs, line.error) &&
                      ReadNumber(parser, "count", line.count, line.error) &&
                      ReadNumber(parser, "every", every, line.error) &&
                      ReadNumber(parser, "weighing-steps", line.weighingSteps, line.error);
    if (parser.isSet(QStringLiteral("every")))
        line.everyMs = every;
    if (read && !ReadSeparator(parser, line))
        return;
    if (read && parser.isSet(QStringLiteral("weighing-steps")) && !line.perWeighing)
        line.error = QStringLiteral("--weighing-steps goes with --per-weighing");
    else if (read)
        line.error = MissingOption(line);
}

// The parser's own message names an argument as it saw it: its bytes, read as the terminal's.
QString ParserError(const QCommandLineParser &parser, const TTerminalText &terminal)
{
    const QString text = parser.errorText();
    return terminal.Read(Bytes(text)).value_or(text);
}

} // namespace

const std::vector<TNumberOption> &NumberOptions()
{
    static const std::vector<TNumberOption> table = {
        {"delay", 0, 60000, "ms"}, {"gap", 0, 60000, "ms"},      {"timeout", 1, 86400000, "ms"},
        {"count", 1, 1000000, ""}, {"every", 10, 3600000, "ms"}, {"weighing-steps", 1, 1000000, ""},
    };
    return table;
}

TCommandLine ReadCommandLine(const QList<QByteArray> &arguments, const TTerminalText &terminal)
{
    QStringList texts;
    for (const QByteArray &argument : arguments)
        texts << QString::fromLatin1(argument);

    TCommandLine line;
    line.command = texts.size() > 1 ? CommandNamed(NameOf(texts[1])) : TShellCommand::None;
    if (line.command == TShellCommand::None)
        texts = WithoutToolkitOptions(texts, line.platformGiven);

    QCommandLineParser parser;
    // Qt's own options are words after one dash (-platform, -style): never read them as letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(Description)
                                         .arg(ScanCombinations())
                                         .arg(QString::fromLatin1(FormatNames()))
                                         .arg(WeighEveryMs)
                                         .arg(WeighTimeoutMs));
    parser.addOptions(Options());
    line.helpText = parser.helpText();
    const bool parsed = parser.parse(texts);
    // Help and version are answered also beside options that cannot be taken.
    line.help = parser.isSet(QStringLiteral("help"));
    line.version = parser.isSet(QStringLiteral("version"));
    if (!parsed) {
        line.error = ParserError(parser, terminal);
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        const QString argument = parser.positionalArguments().first();
        line.error = QStringLiteral("Unexpected argument: %1%2")
                         .arg(terminal.Read(Bytes(argument)).value_or(argument),
                              line.command == TShellCommand::None
                                  ? QStringLiteral(" (a device is given with --port)")
                                  : QString());
        return line;
    }
    for (const QString &device : parser.values(QStringLiteral("port")))
        line.ports.append(Bytes(device));
    line.error = BadWindowPorts(line.ports);
    if (!line.error.isEmpty())
        return line;
    if (parser.isSet(QStringLiteral("log")))
        line.log = QFile::decodeName(Bytes(parser.value(QStringLiteral("log"))));
    ReadShellOptions(parser, terminal, line);
    return line;
}
