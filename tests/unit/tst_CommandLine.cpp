// The command line of ks: the command first and alone, Qt's options for the window, a range for
// every number, and the texts that meet the profiles read in the terminal's character set.

#include "scale/ScaleReading.h"
#include "session/ScanThread.h"
#include "shell/CommandLine.h"

#include <QTest>

namespace {

const TTerminalText Utf8("UTF-8");

TCommandLine Read(const QList<QByteArray> &arguments, const TTerminalText &terminal = Utf8)
{
    return ReadCommandLine(QList<QByteArray>{"ks"} + arguments, terminal);
}

// The arguments a numeric option is tried with: its command and what that needs.
QList<QByteArray> CommandFor(const QByteArray &option)
{
    if (option == "delay")
        return {"--scan", "/dev/ttyS0", "--query", "Q", "--fragment", "A"};
    if (option == "every")
        return {"--weigh", "/dev/ttyS0", "--query", "Q"};
    if (option == "weighing-steps")
        return {"--weigh", "/dev/ttyS0", "--per-weighing"};
    return {"--ask", "/dev/ttyS0", "--query", "Q"};
}

int ValueOf(const TCommandLine &line, const QByteArray &option)
{
    if (option == "delay")
        return line.delayMs;
    if (option == "gap")
        return line.gapMs;
    if (option == "timeout")
        return line.timeoutMs;
    if (option == "every")
        return line.everyMs.value_or(-1);
    if (option == "weighing-steps")
        return line.weighingSteps;
    return line.count;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void numbersInRange_data();
    void numbersInRange();
    void commandIsTheFirstArgument_data();
    void commandIsTheFirstArgument();
    void toolkitOptionsForTheWindow_data();
    void toolkitOptionsForTheWindow();
    void textsInTheTerminalsCharacterSet_data();
    void textsInTheTerminalsCharacterSet();
    void pathsKeepTheirBytes();
    void weighAndScanForAnyFormat_data();
    void weighAndScanForAnyFormat();
    void helpSaysWhatTheProgramDoes();
    void helpListsWhatAScanByFormatSends();
};

// Every numeric option, with odd values: negative, zero, the ends of its range and one past,
// huge, not a number. A value outside the range is refused with the range in the message.
void TestCommandLine::numbersInRange_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("taken");
    for (const TNumberOption &option : NumberOptions()) {
        const QByteArray name = option.name;
        const auto row = [&](const QByteArray &value, bool taken) {
            QTest::newRow((name + " " + value).constData()) << name << value << taken;
        };
        row(QByteArray::number(option.least), true);
        row(QByteArray::number(option.most), true);
        row(QByteArray::number(option.least - 1), false);
        row(QByteArray::number(qint64(option.most) + 1), false);
        row("-1", false);
        row("0", option.least == 0);
        row("2147483647", false);
        row("2147483648", false);
        row("99999999999999999999999", false);
        row("-2147483648", false);
        row("ten", false);
        row("", false);
        row("1e3", false);
        row("0x10", false);
        row(" 5", false);
        row("5.0", false);
    }
}

void TestCommandLine::numbersInRange()
{
    QFETCH(QByteArray, option);
    QFETCH(QByteArray, value);
    QFETCH(bool, taken);
    const TCommandLine line = Read(CommandFor(option) << "--" + option << value);
    if (taken) {
        QCOMPARE(line.error, QString());
        QCOMPARE(ValueOf(line, option), value.toInt());
        return;
    }
    const auto &table = NumberOptions();
    const TNumberOption &read =
        *std::find_if(table.begin(), table.end(), [&](const auto &o) { return option == o.name; });
    const QString range = QStringLiteral("from %1 to %2").arg(read.least).arg(read.most);
    QVERIFY2(line.error.startsWith("--" + option + " takes a whole number"),
             qPrintable(line.error));
    QVERIFY2(line.error.contains(range), qPrintable(line.error));
    QVERIFY2(line.error.endsWith("\"" + value + "\""), qPrintable(line.error));
}

// The command is the first argument: a command's word as another option's value is a value,
// and a command elsewhere is refused.
void TestCommandLine::commandIsTheFirstArgument_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("error");
    const int none = int(TShellCommand::None);
    const int ask = int(TShellCommand::Ask);
    QTest::newRow("a record named ask")
        << QList<QByteArray>{"--log", "ask", "--port", "P"} << none << QString();
    QTest::newRow("a port named --scan")
        << QList<QByteArray>{"--port", "--scan"} << none << QString();
    QTest::newRow("ask first") << QList<QByteArray>{"--ask", "D", "--query", "Q"} << ask
                               << QString();
    QTest::newRow("ask with its device joined")
        << QList<QByteArray>{"--ask=D", "--query", "Q"} << ask << QString();
    QTest::newRow("list-ports") << QList<QByteArray>{"--list-ports"}
                                << int(TShellCommand::ListPorts) << QString();
    QTest::newRow("ask after an option")
        << QList<QByteArray>{"--query", "Q", "--ask", "D"} << none
        << QStringLiteral("--ask is a command: it comes first, as in ks --ask DEVICE ...");
    QTest::newRow("a second command")
        << QList<QByteArray>{"--ask", "D", "--query", "Q", "--list-ports"} << ask
        << QStringLiteral("--list-ports is a command: it comes first, as in ks --list-ports ...");
    QTest::newRow("a shell option for the window")
        << QList<QByteArray>{"--log", "x", "--profile", "scan"} << none
        << QStringLiteral("--profile goes with --scan, --ask or --weigh");
}

void TestCommandLine::commandIsTheFirstArgument()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, command);
    QFETCH(QString, error);
    const TCommandLine line = Read(arguments);
    QCOMPARE(line.error, error);
    QCOMPARE(int(line.command), command);
    if (arguments.first() == "--log" && error.isEmpty()) {
        QCOMPARE(line.log, std::optional<QString>(QString::fromLatin1(arguments[1])));
        QCOMPARE(line.ports, QList<QByteArray>{arguments[3]});
    }
    if (command == int(TShellCommand::Ask) && error.isEmpty())
        QCOMPARE(line.device, QByteArray("D"));
}

// The window takes Qt's own options beside its own; anything else is refused by name, and a
// shell's command takes none of Qt's.
void TestCommandLine::toolkitOptionsForTheWindow_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<bool>("platform");
    QTest::addColumn<QString>("error");
    QTest::newRow("platform") << QList<QByteArray>{"-platform", "offscreen", "--port", "P"} << true
                              << QString();
    QTest::newRow("two dashes") << QList<QByteArray>{"--platform", "xcb"} << true << QString();
    QTest::newRow("display and style")
        << QList<QByteArray>{"-display", ":1", "-style=fusion", "-reverse"} << false << QString();
    QTest::newRow("unknown beside Qt's") << QList<QByteArray>{"-style", "fusion", "--bogus"}
                                         << false << QStringLiteral("Unknown option 'bogus'.");
    QTest::newRow("a device without its option")
        << QList<QByteArray>{"/dev/ttyUSB0"} << false
        << QStringLiteral("Unexpected argument: /dev/ttyUSB0 (a device is given with --port)");
    QTest::newRow("Qt's option beside a command")
        << QList<QByteArray>{"--ask", "D", "--query", "Q", "-platform", "offscreen"} << false
        << QStringLiteral("Unknown option 'platform'.");
}

void TestCommandLine::toolkitOptionsForTheWindow()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(bool, platform);
    QFETCH(QString, error);
    const TCommandLine line = Read(arguments);
    QCOMPARE(line.error, error);
    QCOMPARE(line.platformGiven, platform);
}

// A profile's name, a query and a fragment as the terminal sends them, in its character set,
// become the bytes of code page 1250 that "ks.ini" and the window have.
void TestCommandLine::textsInTheTerminalsCharacterSet_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("UTF-8 profile")
        << QByteArray("UTF-8") << QByteArray("profile") << QByteArray("M\xC3\xA9rleg")
        << QByteArray("M\xE9rleg") << QString();
    QTest::newRow("UTF-8 query") << QByteArray("UTF-8") << QByteArray("query")
                                 << QByteArray("\xC3\xA9#013") << QByteArray("\xE9#013")
                                 << QString();
    QTest::newRow("UTF-8 fragment, double acute")
        << QByteArray("UTF-8") << QByteArray("fragment") << QByteArray("\xC5\x91")
        << QByteArray("\xF5") << QString();
    QTest::newRow("C locale as UTF-8")
        << QByteArray("ANSI_X3.4-1968") << QByteArray("profile") << QByteArray("M\xC3\xA9rleg")
        << QByteArray("M\xE9rleg") << QString();
    QTest::newRow("Latin-2 terminal")
        << QByteArray("ISO-8859-2") << QByteArray("query") << QByteArray("\xE9\xF5")
        << QByteArray("\xE9\xF5") << QString();
    QTest::newRow("not UTF-8") << QByteArray("UTF-8") << QByteArray("query") << QByteArray("\xE9")
                               << QByteArray()
                               << QStringLiteral(
                                      "--query is no text in the terminal's character set (UTF-8)");
    QTest::newRow("no character of code page 1250")
        << QByteArray("UTF-8") << QByteArray("query") << QByteArray("\xE4\xB8\xAD") << QByteArray()
        << QStringLiteral("--query: \"\u4E2D\" is no character of code page 1250, the "
                          "console's; a byte can be written in escape notation (#ddd)");
}

void TestCommandLine::textsInTheTerminalsCharacterSet()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, option);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QList<QByteArray> arguments{"--scan", "D", "--query", "Q", "--fragment", "F"};
    arguments.replace(arguments.indexOf("--" + option) + 1, typed);
    if (option == "profile")
        arguments = {"--scan", "D", "--profile", typed};
    const TCommandLine line = Read(arguments, TTerminalText(charset));
    QCOMPARE(line.error, error);
    if (!error.isEmpty())
        return;
    const std::optional<QByteArray> read = option == "profile" ? line.profile
                                           : option == "query" ? line.query
                                                               : line.fragment;
    QCOMPARE(read, std::optional<QByteArray>(bytes));
}

// Paths are the file system's bytes, whatever the terminal's character set.
void TestCommandLine::pathsKeepTheirBytes()
{
    const QByteArray device = "/dev/serial/m\xC3\xA9rleg";
    const QByteArray latin2Device = "/tmp/m\xE9rleg";
    for (const QByteArray charset : {"UTF-8", "ISO-8859-2"}) {
        const TTerminalText terminal(charset);
        QCOMPARE(Read({"--ask", device, "--query", "Q"}, terminal).device, device);
        QCOMPARE(Read({"--ask", latin2Device, "--query", "Q"}, terminal).device, latin2Device);
        QCOMPARE(Read({"--port", device, "--port", latin2Device}, terminal).ports,
                 (QList<QByteArray>{device, latin2Device}));
        QCOMPARE(Read({"--log", "napl\xC3\xB3.log"}, terminal).log,
                 std::optional<QString>(QStringLiteral("napló.log")));
    }
}

// --weigh listens or asks; --scan --any needs no profile, and takes none.
void TestCommandLine::weighAndScanForAnyFormat_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("count");
    QTest::newRow("weigh listening")
        << QList<QByteArray>{"--weigh", "D"} << QString() << WeighTimeoutMs << 0;
    QTest::newRow("weigh asking") << QList<QByteArray>{"--weigh",    "D",       "--settings",
                                                       "2400,N,8,1", "--query", "SI#013#010",
                                                       "--every",    "200",     "--csv",
                                                       "--stable",   "--count", "5"}
                                  << QString() << WeighTimeoutMs << 5;
    QTest::newRow("weigh with a profile")
        << QList<QByteArray>{"--weigh", "D", "--profile", "Vorex", "--timeout", "500"} << QString()
        << 500 << 0;
    QTest::newRow("every without a query")
        << QList<QByteArray>{"--weigh", "D", "--every", "200"}
        << QStringLiteral("--every repeats a query: give --query TEXT or --profile NAME")
        << WeighTimeoutMs << 0;
    QTest::newRow("weigh's option for ask")
        << QList<QByteArray>{"--ask", "D", "--query", "Q", "--csv"}
        << QStringLiteral("--csv goes with --weigh") << 1000 << 1;
    QTest::newRow("ask's defaults")
        << QList<QByteArray>{"--ask", "D", "--query", "Q"} << QString() << 1000 << 1;
    QTest::newRow("scan for any format")
        << QList<QByteArray>{"--scan", "D", "--any", "--all"} << QString() << 1000 << 1;
    QTest::newRow("any with a fragment")
        << QList<QByteArray>{"--scan", "D", "--any", "--query", "Q", "--fragment", "F"}
        << QStringLiteral("--any scans for a scale format without a profile: leave out "
                          "--profile, --query and --fragment")
        << 1000 << 1;
    QTest::newRow("any for ask") << QList<QByteArray>{"--ask", "D", "--query", "Q", "--any"}
                                 << QStringLiteral("--any goes with --scan") << 1000 << 1;
    QTest::newRow("settings for scan")
        << QList<QByteArray>{"--scan", "D", "--any", "--settings", "9600,N,8,1"}
        << QStringLiteral("--settings goes with --ask or --weigh") << 1000 << 1;
    QTest::newRow("network name") << QList<QByteArray>{"--weigh", "rfc2217://10.0.0.5:4001"}
                                  << QString() << WeighTimeoutMs << 0;
    QTest::newRow("network name without a port")
        << QList<QByteArray>{"--ask", "rfc2217://10.0.0.5", "--query", "Q"}
        << QStringLiteral("rfc2217://10.0.0.5: the TCP port is missing (HOST:PORT)") << 1000 << 1;
    QTest::newRow("network name for the scan, port 0")
        << QList<QByteArray>{"--scan", "socket://h:0", "--any"}
        << QStringLiteral("socket://h:0: the TCP port \"0\" is not a number from 1 to 65535")
        << 1000 << 1;
    QTest::newRow("window's network name, unclosed bracket")
        << QList<QByteArray>{"--port", "rfc2217://[::1:4001"}
        << QStringLiteral("--port rfc2217://[::1:4001: the IPv6 address has no closing bracket")
        << 1000 << 1;
    QTest::newRow("window's ports mixed")
        << QList<QByteArray>{"--port", "/dev/ttyUSB0", "--port", "socket://h:7000"}
        << QStringLiteral("--port takes device paths or network names (rfc2217://, "
                          "socket://), not both")
        << 1000 << 1;
    QTest::newRow("per weighing") << QList<QByteArray>{"--weigh", "D", "--per-weighing",
                                                       "--weighing-steps", "20"}
                                  << QString() << WeighTimeoutMs << 0;
    QTest::newRow("semicolons") << QList<QByteArray>{"--weigh", "D", "--csv", "--csv-separator",
                                                     ";"}
                                << QString() << WeighTimeoutMs << 0;
    QTest::newRow("commas said") << QList<QByteArray>{"--weigh", "D", "--csv", "--csv-separator",
                                                      ","}
                                 << QString() << WeighTimeoutMs << 0;
    QTest::newRow("a tab as the separator")
        << QList<QByteArray>{"--weigh", "D", "--csv", "--csv-separator", "\t"}
        << QStringLiteral("--csv-separator takes ',' or ';' (with a decimal comma), not \"\t\"")
        << WeighTimeoutMs << 0;
    QTest::newRow("separator without csv")
        << QList<QByteArray>{"--weigh", "D", "--csv-separator", ";"}
        << QStringLiteral("--csv-separator goes with --csv") << WeighTimeoutMs << 0;
    QTest::newRow("weighing steps alone")
        << QList<QByteArray>{"--weigh", "D", "--weighing-steps", "20"}
        << QStringLiteral("--weighing-steps goes with --per-weighing") << WeighTimeoutMs << 0;
    QTest::newRow("weighing steps of none")
        << QList<QByteArray>{"--weigh", "D", "--per-weighing", "--weighing-steps", "0"}
        << QStringLiteral("--weighing-steps takes a whole number from 1 to 1000000, not \"0\"")
        << WeighTimeoutMs << 0;
    QTest::newRow("per weighing for ask")
        << QList<QByteArray>{"--ask", "D", "--query", "Q", "--per-weighing"}
        << QStringLiteral("--per-weighing goes with --weigh") << 1000 << 1;
    QTest::newRow("weigh without its device")
        << QList<QByteArray>{"--weigh"} << QStringLiteral("Missing value after '--weigh'.") << 1000
        << 1;
}

void TestCommandLine::weighAndScanForAnyFormat()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, error);
    QFETCH(int, timeout);
    QFETCH(int, count);
    const TCommandLine line = Read(arguments);
    QCOMPARE(line.error, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(line.timeoutMs, timeout);
    QCOMPARE(line.count, count);
    QCOMPARE(line.device, arguments[1]);
    QCOMPARE(line.any, arguments.contains("--any"));
    QCOMPARE(line.csv, arguments.contains("--csv"));
    QCOMPARE(line.stable, arguments.contains("--stable"));
    QCOMPARE(line.perWeighing, arguments.contains("--per-weighing"));
    QCOMPARE(line.semicolons, arguments.contains(";"));
    QCOMPARE(line.weighingSteps, line.perWeighing ? 20 : TWeighings::DefaultSteps);
}

// The help shows a scan's output as the program prints it, the number of combinations the
// scan walks, and every number's range.
void TestCommandLine::helpSaysWhatTheProgramDoes()
{
    // as the parser wraps it
    const QString help = Read({"--help"}).helpText.simplified();
    QVERIFY(Read({"--help"}).help);
    QVERIFY(help.contains(QStringLiteral("e.g. 1200,O,7,1")));
    QVERIFY(help.contains(QStringLiteral("tries the %1 line settings").arg(ScanCombinations())));
    QVERIFY(help.contains(QStringLiteral("the command is the first argument")));
    QVERIFY(help.contains(QStringLiteral("The formats: toledo, mt-sics, sma, and, sartorius, "
                                         "ohaus, cas, dini.")));
    QVERIFY(help.contains(QStringLiteral("every MS (default %1)").arg(WeighEveryMs)));
    QVERIFY(help.contains(QStringLiteral("time-out (default %1 ms)").arg(WeighTimeoutMs)));
    QVERIFY(help.contains(QStringLiteral("(MÉRLEG finds Mérleg)")));
    QVERIFY(help.contains(QStringLiteral("the query's write included (default 1000)")));
    QVERIFY(help.contains(QStringLiteral("The commands speak English")));
    QVERIFY2(!help.contains(QLatin1Char('%')), qPrintable(help));
    for (const TNumberOption &option : NumberOptions())
        QVERIFY2(help.contains(QStringLiteral("%1 to %2").arg(option.least).arg(option.most)),
                 option.name);
}

// The help names every line a scan by format may send, as the scan sends it.
void TestCommandLine::helpListsWhatAScanByFormatSends()
{
    const QString help = Read({"--help"}).helpText;
    const auto named = [](QByteArray bytes) {
        bytes.replace("\x1b", "ESC ").replace("\r", " CR").replace("\n", " LF");
        return QString::fromLatin1(bytes.trimmed());
    };
    QVERIFY(help.contains(QStringLiteral("\n        CR LF  ")));
    QCOMPARE(named(RequestLineEnd), QStringLiteral("CR LF"));
    for (const TReadOnlyRequest &request : ReadOnlyRequests())
        QVERIFY2(help.contains(QStringLiteral("\n        ") + named(request.bytes) + "  "),
                 qPrintable(named(request.bytes)));
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
