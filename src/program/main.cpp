#include "platform/NetComPort.h"
#include "platform/ProfileFile.h"
#include "platform/QtComPort.h"
#include "platform/StopSignals.h"
#include "session/SessionRecord.h"
#include "shell/CommandLine.h"
#include "shell/Shell.h"
#include "shell/TerminalText.h"
#include "window/DesktopIntegration.h"
#include "window/MainForm.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

const char NoDisplay[] =
    "the window needs a graphical display (DISPLAY or WAYLAND_DISPLAY, or -platform NAME); "
    "without one, the shell's commands work: ks --scan, ks --ask, ks --weigh, ks --list-ports "
    "(see ks --help)";

// The usage line names the program as the technician types it, wherever it is installed.
QString HelpText(const QList<QByteArray> &arguments, const TTerminalText &terminal)
{
    int argc = 1;
    char name[] = "ks";
    char *argv[] = {name, nullptr};
    const QCoreApplication program(argc, argv);
    return ReadCommandLine(arguments, terminal).helpText.trimmed();
}

void Tell(std::FILE *stream, const QString &text, const TTerminalText &terminal)
{
    const QByteArray line = terminal.Write(text) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
}

QStringList ProfilePlaces()
{
    return ProfileFilePlaces(QCoreApplication::applicationDirPath(),
                             QProcessEnvironment::systemEnvironment());
}

// Whether the toolkit has a display to open: one named in the environment or by -platform.
bool DisplayNamed(const TCommandLine &line)
{
    return line.platformGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// While the toolkit starts: a display that is named but does not open ends the program with
// the same one line and status, never an abort.
QtMessageHandler GFormerHandler = nullptr;

void OnStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        GFormerHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "ks: the display named does not open; %s\n", NoDisplay);
    std::_Exit(2);
}

int RunShell(int argc, char *argv[], const TCommandLine &line, const TTerminalText &terminal)
{
    const QCoreApplication program(argc, argv);
    return RunShellCommand(line, ProfilePlaces(), terminal);
}

// The window's port object: a device server's for network names given with --port (the
// command line takes them alone), the serial library's otherwise.
std::unique_ptr<TComPort> WindowPort(const QList<QByteArray> &ports)
{
    if (!ports.isEmpty() && IsNetPortName(ports.first()))
        return std::make_unique<TNetComPort>(ports);
    return std::make_unique<TQtComPort>(ports);
}

int RunWindow(int argc, char *argv[], const TCommandLine &line)
{
    GFormerHandler = qInstallMessageHandler(OnStartMessage);
    // The application object takes its own options out of the arguments.
    QApplication app(argc, argv);
    qInstallMessageHandler(GFormerHandler);
    QApplication::setApplicationName(QStringLiteral("Skalitor"));
    IntegrateWithDesktop(app);
    // Start-up may show message boxes before the event loop runs; only the window's own end
    // stops the program.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<TRecordWriter> record;
    try {
        if (line.log)
            record = OpenRecord(*line.log);
    } catch (const ERecordError &error) {
        std::fprintf(stderr, "ks: cannot write the record %s\n", error.what());
        return 2;
    }

    // Ctrl+C, SIGTERM and a lost terminal end the window as its own end does: the record's
    // last line is its end. The form goes before the watch, so that it ends under it. A signal
    // that comes while a box of the start-up walk is up ends the box's loop; the walk then
    // stops before it opens the next port.
    const TStopSignals stop({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&stop, &TStopSignals::Stopped, &app,
                     [](int number) { QApplication::exit(TStopSignals::ExitStatus(number)); });
    TKS_MAINFORM form(WindowPort(line.ports), std::make_unique<TSystemClock>(), ProfilePlaces(),
                      std::move(record), [&stop] { return stop.Caught() != 0; });
    if (stop.Caught() != 0)
        return TStopSignals::ExitStatus(stop.Caught());
    if (form.Terminated())
        return 0;
    QObject::connect(&form, &TKS_MAINFORM::ProgramEnd, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // The terminal's character set, as the toolkit would take it later.
    std::setlocale(LC_ALL, "");
    const TTerminalText terminal = TTerminalText::OfLocale();
    // The arguments are read before anything starts: help, version and the shell's commands
    // need no display, and a wrong argument is told without one.
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const TCommandLine line = ReadCommandLine(arguments, terminal);
    if (line.help) {
        Tell(stdout, HelpText(arguments, terminal), terminal);
        return 0;
    }
    if (line.version) {
        // the project's version, as ks-scalesim and the package give it
        std::printf("ks %s\n", KS_VERSION);
        return 0;
    }
    if (!line.error.isEmpty()) {
        Tell(stderr, QStringLiteral("ks: ") + line.error, terminal);
        return 2;
    }
    if (line.command != TShellCommand::None)
        return RunShell(argc, argv, line, terminal);
    if (!DisplayNamed(line)) {
        Tell(stderr, QStringLiteral("ks: ") + QString::fromLatin1(NoDisplay), terminal);
        return 2;
    }
    return RunWindow(argc, argv, line);
}
