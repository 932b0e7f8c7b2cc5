#include "shell/CommandLine.h"
#include "window/DesktopIntegration.h"
#include "window/MainForm.h"
#include "shell/Shell.h"
#include "controls/VersionInfo.h"
#include "platform/ProfileFile.h"
#include "platform/QtComPort.h"
#include "session/SessionRecord.h"

#include <QApplication>
#include <QRegularExpression>
#include <cstdio>

namespace {

// The usage line names the program as the technician types it, wherever it is installed.
QString HelpText(const QStringList &arguments)
{
    int argc = 1;
    char name[] = "ks";
    char *argv[] = {name, nullptr};
    const QCoreApplication program(argc, argv);
    return ReadCommandLine(arguments).helpText.trimmed();
}

// A command of the shell's was asked for, even where the arguments cannot be read: it must be
// answered without a display.
bool ForTheShell(const QStringList &arguments, const TCommandLine &line)
{
    if (line.command != TShellCommand::None)
        return true;
    for (const QString &argument : arguments.mid(1)) {
        const QString name =
            argument.section(QLatin1Char('='), 0, 0).remove(QRegularExpression("^--?"));
        if (name == QLatin1String("scan") || name == QLatin1String("ask") ||
            name == QLatin1String("list-ports"))
            return true;
    }
    return false;
}

QStringList ProfilePlaces()
{
    return ProfileFilePlaces(QCoreApplication::applicationDirPath(),
                             QProcessEnvironment::systemEnvironment());
}

int RunShell(int argc, char *argv[], const TCommandLine &line)
{
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "ks: %s\n", qPrintable(line.error));
        return 2;
    }
    const QCoreApplication program(argc, argv);
    return RunShellCommand(line, ProfilePlaces());
}

int RunWindow(int argc, char *argv[])
{
    // The application object takes its own options out of the arguments.
    QApplication app(argc, argv);
    const TCommandLine line = ReadCommandLine(QApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "ks: %s\n", qPrintable(line.error));
        return 2;
    }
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

    TKS_MAINFORM form(std::make_unique<TQtComPort>(line.ports), std::make_unique<TSystemClock>(),
                      ProfilePlaces(), std::move(record));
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
    // Help, version and the shell's commands need no display: they are answered before the
    // toolkit starts. Qt's own options are still among the arguments here, so the window's
    // errors wait for the second look.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine early = ReadCommandLine(arguments);
    if (early.help) {
        std::printf("%s\n", qPrintable(HelpText(arguments)));
        return 0;
    }
    if (early.version) {
        TVerInfo verInfo;
        std::printf("ks %s\n", verInfo.FileVersion().constData());
        return 0;
    }
    if (ForTheShell(arguments, early))
        return RunShell(argc, argv, early);
    return RunWindow(argc, argv);
}
