#include "app/MainForm.h"
#include "controls/VersionInfo.h"
#include "platform/QtComPort.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {

struct TOptions {
    QList<QByteArray> ports;
    bool version = false;
    bool help = false;
    QString helpText;
    QString error;
};

TOptions ParseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Skalitor: test console for weighing scales on a serial line.\n"
        "Sends a scale's query, shows every byte that comes back, cuts packets by idle time,\n"
        "repeats queries, answers as a scale and scans line settings."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Use DEVICE (repeatable) instead of the machine's serial ports, "
                       "e.g. a pseudo-terminal of ks-scalesim."),
        QStringLiteral("DEVICE"));
    parser.addOptions({help, version, port});

    TOptions options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    for (const QString &device : parser.values(port))
        options.ports.append(device.toLocal8Bit());
    options.version = parser.isSet(version);
    options.help = parser.isSet(help);
    options.helpText = parser.helpText();
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and version need no display: answer them before the toolkit starts.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TOptions options = ParseOptions(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "ks: %s\n", qPrintable(options.error));
        return 2;
    }
    if (options.help) {
        std::printf("%s\n", qPrintable(options.helpText.trimmed()));
        return 0;
    }
    if (options.version) {
        TVerInfo verInfo;
        std::printf("ks %s\n", verInfo.FileVersion().constData());
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skalitor"));
    // Start-up may show message boxes before the event loop runs; only the window's own end
    // stops the program.
    QApplication::setQuitOnLastWindowClosed(false);

    TKS_MAINFORM form(std::make_unique<TQtComPort>(options.ports), std::make_unique<TSystemClock>(),
                      QApplication::applicationDirPath());
    if (form.Terminated())
        return 0;
    QObject::connect(&form, &TKS_MAINFORM::ProgramEnd, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
