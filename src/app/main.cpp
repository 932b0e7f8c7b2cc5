#include "app/DesktopIntegration.h"
#include "app/MainForm.h"
#include "controls/VersionInfo.h"
#include "platform/ProfileFile.h"
#include "platform/QtComPort.h"
#include "session/SessionRecord.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <optional>

namespace {

struct TOptions {
    QList<QByteArray> ports;
    std::optional<QString> log;
    bool version = false;
    bool help = false;
    QString helpText;
    QString error;
};

TOptions ParseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are words after one dash (-platform, -style): never read them as letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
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
        "The window's keys and modes are described in \"man ks\"."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Use DEVICE (repeatable) instead of the machine's serial ports, "
                       "e.g. a pseudo-terminal of ks-scalesim."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Append a record of the session to FILE: every chunk sent and received, "
                       "the port's settings, modes and line errors, one tab-separated line each; "
                       "ks-scalesim --replay FILE plays it back."),
        QStringLiteral("FILE"));
    parser.addOptions({help, version, port, log});

    TOptions options;
    if (!parser.parse(arguments))
        options.error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        options.error = QStringLiteral("Unexpected argument: %1 (a device is given with --port)")
                            .arg(parser.positionalArguments().first());
    for (const QString &device : parser.values(port))
        options.ports.append(device.toLocal8Bit());
    if (parser.isSet(log))
        options.log = parser.value(log);
    options.version = parser.isSet(version);
    options.help = parser.isSet(help);
    options.helpText = parser.helpText();
    return options;
}

// The usage line names the program as the technician types it, wherever it is installed.
QString HelpText(const QStringList &arguments)
{
    int argc = 1;
    char name[] = "ks";
    char *argv[] = {name, nullptr};
    const QCoreApplication program(argc, argv);
    return ParseOptions(arguments).helpText.trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and version need no display: answer them before the toolkit starts. Qt's own
    // options are still among the arguments here, so other errors wait for the second look.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TOptions early = ParseOptions(arguments);
    if (early.help) {
        std::printf("%s\n", qPrintable(HelpText(arguments)));
        return 0;
    }
    if (early.version) {
        TVerInfo verInfo;
        std::printf("ks %s\n", verInfo.FileVersion().constData());
        return 0;
    }

    // The application object takes its own options out of the arguments.
    QApplication app(argc, argv);
    const TOptions options = ParseOptions(QApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "ks: %s\n", qPrintable(options.error));
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Skalitor"));
    IntegrateWithDesktop(app);
    // Start-up may show message boxes before the event loop runs; only the window's own end
    // stops the program.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<TRecordWriter> record;
    try {
        if (options.log)
            record = OpenRecord(*options.log);
    } catch (const ERecordError &error) {
        std::fprintf(stderr, "ks: cannot write the record %s\n", error.what());
        return 2;
    }

    TKS_MAINFORM form(std::make_unique<TQtComPort>(options.ports), std::make_unique<TSystemClock>(),
                      ProfileFilePlaces(QApplication::applicationDirPath(),
                                        QProcessEnvironment::systemEnvironment()),
                      std::move(record));
    if (form.Terminated())
        return 0;
    QObject::connect(&form, &TKS_MAINFORM::ProgramEnd, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
