#include "desktop/Desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int KeyDelayMs = 40;

bool DisplayFree(int number)
{
    return !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) &&
           !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

QString ScreensDir()
{
    const QString build = qEnvironmentVariable("KS_BUILD_DIR", QDir::tempPath());
    QDir(build).mkpath(QStringLiteral("screens"));
    return build + QStringLiteral("/screens");
}

void StopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished();
}

} // namespace

TDesktop::TDesktop()
{
    // Several suites may run at once: each takes the first free number from its own start.
    const int first = 100 + int(::getpid() % 400);
    for (int number = first; number < first + 50; ++number) {
        if (!DisplayFree(number))
            continue;
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), "-screen", "0",
                                               "1024x768x24", "-nolisten", "tcp", "-noreset"});
        if (!FServer.waitForStarted(StartTimeoutMs))
            return;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const QDeadlineTimer deadline(StartTimeoutMs);
        while (!QFile::exists(socket) && FServer.state() == QProcess::Running &&
               !deadline.hasExpired())
            QThread::msleep(20);
        if (FServer.state() != QProcess::Running) {
            FServer.waitForFinished();
            continue; // another server took the number meanwhile
        }
        FDisplay = number;
        if (!Run(QStringLiteral("xdpyinfo"), {}).contains("dimensions"))
            FDisplay = -1;
        return;
    }
}

TDesktop::~TDesktop()
{
    for (const auto &console : FConsoles)
        StopProcess(*console);
    StopProcess(FServer);
}

QProcessEnvironment TDesktop::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), Display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
}

QString TDesktop::ConsoleProgram()
{
    const QString fromBuild = qEnvironmentVariable("KS_BUILD_DIR") + "/src/app/ks";
    if (qEnvironmentVariableIsSet("KS_BUILD_DIR") && QFileInfo(fromBuild).isExecutable())
        return fromBuild;
    return QStringLiteral(KS_CONSOLE_PATH);
}

QProcess *TDesktop::StartConsole(const QStringList &arguments, const QString &program)
{
    auto console = std::make_shared<QProcess>();
    console->setProcessEnvironment(Environment());
    console->setProcessChannelMode(QProcess::ForwardedChannels);
    console->start(program.isEmpty() ? ConsoleProgram() : program, arguments);
    console->waitForStarted(StartTimeoutMs);
    FConsoles.append(console);
    return console.get();
}

QByteArray TDesktop::Run(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

QList<qulonglong> TDesktop::Windows(const QString &name) const
{
    QList<qulonglong> windows;
    const QByteArray found = Xdotool({"search", "--onlyvisible", "--name", name});
    for (const QByteArray &line : found.split('\n'))
        if (!line.trimmed().isEmpty())
            windows.append(line.trimmed().toULongLong());
    return windows;
}

qulonglong TDesktop::WaitForWindow(const QString &name, int timeoutMs) const
{
    QList<qulonglong> windows;
    [[maybe_unused]] const bool came =
        QTest::qWaitFor([&] { return !(windows = Windows(name)).isEmpty(); }, timeoutMs);
    return windows.isEmpty() ? 0 : windows.first();
}

bool TDesktop::WaitForNoWindow(const QString &name, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return Windows(name).isEmpty(); }, timeoutMs);
}

QString TDesktop::WindowName(qulonglong window) const
{
    return QString::fromUtf8(Xdotool({"getwindowname", QString::number(window)})).trimmed();
}

QRect TDesktop::Geometry(qulonglong window) const
{
    QRect rect;
    const QByteArray shell = Xdotool({"getwindowgeometry", "--shell", QString::number(window)});
    for (const QByteArray &line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X")
            rect.moveLeft(value);
        else if (pair[0] == "Y")
            rect.moveTop(value);
        else if (pair[0] == "WIDTH")
            rect.setWidth(value);
        else if (pair[0] == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

void TDesktop::Focus(qulonglong window) const
{
    Xdotool({"windowfocus", "--sync", QString::number(window)}, 5000);
}

void TDesktop::Keys(qulonglong window, const QStringList &keys) const
{
    Focus(window);
    Xdotool(QStringList{"key", "--delay", QString::number(KeyDelayMs)} + keys);
}

void TDesktop::Type(qulonglong window, const QString &text) const
{
    Focus(window);
    Xdotool({"type", "--delay", QString::number(KeyDelayMs), text});
}

void TDesktop::Click(qulonglong window, int x, int y) const
{
    Xdotool({"mousemove", "--window", QString::number(window), QString::number(x),
             QString::number(y), "click", "1"});
    // away from the window, so that no hover colour stays on a button
    Xdotool({"mousemove", "1000", "750"});
}

namespace {

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

bool TDesktop::CloseByTitleBar(qulonglong window) const
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(Display().toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = Atom(connection.get(), "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection.get(), "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // the round trip makes sure that the server has passed the message on
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection.get(),
                          xcb_send_event_checked(connection.get(), 0, xcb_window_t(window),
                                                 XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char *>(&event))),
        &std::free);
    return !error;
}

QImage TDesktop::Grab(const QRect &area) const
{
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(Display().toLocal8Bit().constData(), &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_get_image_cookie_t cookie = xcb_get_image(
        connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screens.data->root, int16_t(area.x()),
        int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection.get(), cookie, nullptr), &std::free);
    // the display has 24 bits of colour in 32-bit pixels
    if (!reply || xcb_get_image_data_length(reply.get()) != area.width() * area.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(),
                  QImage::Format_RGB32)
        .copy();
}

QImage TDesktop::Screenshot(const QString &name, const QRect &area) const
{
    const QString path = ScreensDir() + "/e2e-" + name + ".png";
    Run(QStringLiteral("import"), {"-display", Display(), "-window", "root", path});
    QImage screen = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (area.isValid()) {
        screen = screen.copy(area);
        screen.save(path);
    }
    return screen;
}

namespace Pixels {

int Count(const QImage &image, const QRect &area, QRgb color)
{
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return count;
}

int Dark(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += qGray(image.pixel(x, y)) < 100;
    return count;
}

} // namespace Pixels
