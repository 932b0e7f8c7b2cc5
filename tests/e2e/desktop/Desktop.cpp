#include "desktop/Desktop.h"

#include "support/ScreensDir.h"

#include <QDeadlineTimer>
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

void StopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished();
}

template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

// One connection to the display for a few requests.
class TXConnection {
public:
    explicit TXConnection(const QString &display)
        : FConnection(xcb_connect(display.toLocal8Bit().constData(), &FScreen), &xcb_disconnect)
    {}

    bool Connected() const { return !xcb_connection_has_error(FConnection.get()); }
    xcb_connection_t *Get() const { return FConnection.get(); }

    xcb_window_t Root() const
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(Get()));
        for (int i = 0; i < FScreen; ++i)
            xcb_screen_next(&screens);
        return screens.data->root;
    }

    xcb_atom_t Atom(const QByteArray &name) const
    {
        const TReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                Get(), xcb_intern_atom(Get(), 0, uint16_t(name.size()), name.data()), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // A property of 32-bit values, of any type.
    QList<quint32> Property(xcb_window_t window, xcb_atom_t property) const
    {
        const TReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                Get(),
                xcb_get_property(Get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        return QList<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }

private:
    int FScreen = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> FConnection;
};

} // namespace

QString TDesktop::EnvironmentWindowManager()
{
    return qEnvironmentVariable("KS_WINDOW_MANAGER");
}

TDesktop::TDesktop(QSize screen, const QString &windowManager)
{
    // Several suites may run at once: each takes the first free number from its own start.
    const int first = 100 + int(::getpid() % 400);
    for (int number = first; number < first + 50; ++number) {
        if (!DisplayFree(number))
            continue;
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), "-screen", "0",
                                               size, "-nolisten", "tcp", "-noreset"});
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
        if (FDisplay >= 0 && !windowManager.isEmpty() && !StartWindowManager(windowManager))
            FDisplay = -1;
        return;
    }
}

TDesktop::~TDesktop()
{
    for (const auto &console : FConsoles)
        StopProcess(*console);
    StopProcess(FWindowManager);
    StopProcess(FServer);
}

// Ready once the window manager answers: it may name itself on the root window some time
// before its event loop runs, so a window of the test asks it for a frame.
bool TDesktop::StartWindowManager(const QString &program)
{
    FWindowManager.setProcessEnvironment(Environment());
    FWindowManager.setStandardOutputFile(QProcess::nullDevice());
    FWindowManager.setStandardErrorFile(QProcess::nullDevice());
    FWindowManager.start(program, {});
    if (!FWindowManager.waitForStarted(StartTimeoutMs))
        return false;
    const TXConnection x(Display());
    if (!x.Connected())
        return false;
    const xcb_window_t probe = xcb_generate_id(x.Get());
    xcb_create_window(x.Get(), XCB_COPY_FROM_PARENT, probe, x.Root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = x.Atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = x.Atom("_NET_FRAME_EXTENTS");
    // the request is sent again until the window manager listens
    const bool answered = QTest::qWaitFor(
        [&] {
            xcb_send_event(x.Get(), 0, x.Root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char *>(&request));
            QThread::msleep(20);
            return x.Property(probe, extents).size() == 4;
        },
        StartTimeoutMs);
    xcb_destroy_window(x.Get(), probe);
    xcb_flush(x.Get());
    return answered;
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
    const QString fromBuild = qEnvironmentVariable("KS_BUILD_DIR") + "/src/program/ks";
    if (qEnvironmentVariableIsSet("KS_BUILD_DIR") && QFileInfo(fromBuild).isExecutable())
        return fromBuild;
    return QStringLiteral(KS_CONSOLE_PATH);
}

QProcess *TDesktop::StartConsole(const QStringList &arguments, const QString &program,
                                 const QProcessEnvironment &environment)
{
    auto console = std::make_shared<QProcess>();
    QProcessEnvironment consoleEnvironment = Environment();
    consoleEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    consoleEnvironment.insert(QStringLiteral("XDG_CONFIG_DIRS"), ConfigSystem());
    consoleEnvironment.insert(environment);
    console->setProcessEnvironment(consoleEnvironment);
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
    const TXConnection x(Display());
    if (!x.Connected())
        return {};
    const TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.Get(), xcb_get_geometry(x.Get(), xcb_window_t(window)), nullptr),
        &std::free);
    const TReply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(
            x.Get(), xcb_translate_coordinates(x.Get(), xcb_window_t(window), x.Root(), 0, 0),
            nullptr),
        &std::free);
    if (!geometry || !place)
        return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

QRect TDesktop::FrameGeometry(qulonglong window) const
{
    const QRect client = Geometry(window);
    // left, right, top, bottom
    const QList<quint32> frame = Property(window, "_NET_FRAME_EXTENTS");
    if (frame.size() != 4)
        return client;
    return client.adjusted(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
}

QList<quint32> TDesktop::Property(qulonglong window, const QByteArray &name) const
{
    const TXConnection x(Display());
    return x.Connected() ? x.Property(xcb_window_t(window), x.Atom(name)) : QList<quint32>{};
}

quint32 TDesktop::Atom(const QByteArray &name) const
{
    const TXConnection x(Display());
    return x.Connected() ? x.Atom(name) : quint32(XCB_ATOM_NONE);
}

qulonglong TDesktop::FocusedWindow() const
{
    const TXConnection x(Display());
    if (!x.Connected())
        return 0;
    const TReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x.Get(), xcb_get_input_focus(x.Get()), nullptr), &std::free);
    return focus ? focus->focus : 0;
}

void TDesktop::Focus(qulonglong window) const
{
    const char *how = Framed() ? "windowactivate" : "windowfocus";
    Xdotool({how, "--sync", QString::number(window)}, 5000);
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
    // on the screen: xdotool's own window offsets count a window manager's frame twice
    const QPoint at = Geometry(window).topLeft() + QPoint(x, y);
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    // away from the window, so that no hover colour stays on a button
    Xdotool({"mousemove", "1000", "750"});
}

bool TDesktop::CloseByTitleBar(qulonglong window) const
{
    const TXConnection x(Display());
    if (!x.Connected())
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = x.Atom("WM_PROTOCOLS");
    event.data.data32[0] = x.Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // the round trip makes sure that the server has passed the message on
    const TReply<xcb_generic_error_t> error(
        xcb_request_check(x.Get(), xcb_send_event_checked(x.Get(), 0, xcb_window_t(window),
                                                          XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char *>(&event))),
        &std::free);
    return !error;
}

QImage TDesktop::Grab(const QRect &area) const
{
    const TXConnection x(Display());
    if (!x.Connected())
        return {};
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(x.Get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.Root(), int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u);
    const TReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(x.Get(), cookie, nullptr),
                                              &std::free);
    // the display has 24 bits of colour in 32-bit pixels
    if (!reply || xcb_get_image_data_length(reply.get()) != area.width() * area.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(),
                  QImage::Format_RGB32)
        .copy();
}

QImage TDesktop::Screenshot(const QString &name, const QRect &area) const
{
    const QString path = ScreensDir() + (Framed() ? "/e2e-framed-" : "/e2e-") + name + ".png";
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
