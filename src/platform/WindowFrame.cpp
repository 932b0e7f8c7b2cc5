#include "platform/WindowFrame.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <optional>

#ifdef KS_X11_FRAMES
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef KS_X11_FRAMES

// A window manager answers at once; one that claims the request and never answers costs
// this much once per window.
constexpr int AnswerTimeoutMs = 1000;

template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

class TX11Frames {
public:
    explicit TX11Frames(xcb_connection_t *connection) : FConnection(connection) {}

    // The window manager's frame widths for the unmapped window, in device pixels; none
    // without a window manager that answers the request.
    std::optional<QMargins> Ask(xcb_window_t window) const
    {
        const TReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr),
            &std::free);
        if (!geometry || !ManagerAnswers(geometry->root))
            return std::nullopt;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(FConnection, 0, geometry->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&request));
        xcb_flush(FConnection);
        const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
        const QDeadlineTimer deadline(AnswerTimeoutMs);
        do {
            // left, right, top, bottom
            const QList<quint32> widths = Values(window, extents, XCB_ATOM_CARDINAL);
            if (widths.size() == 4)
                return QMargins(int(widths[0]), int(widths[2]), int(widths[1]), int(widths[3]));
            QThread::msleep(2);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

private:
    // A window manager that runs (its check window names itself; a manager that has gone
    // leaves a stale property behind) and knows the request.
    bool ManagerAnswers(xcb_window_t root) const
    {
        const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
        const QList<quint32> manager = Values(root, check, XCB_ATOM_WINDOW);
        if (manager.size() != 1 || Values(manager[0], check, XCB_ATOM_WINDOW) != manager)
            return false;
        return Values(root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM)
            .contains(Atom("_NET_REQUEST_FRAME_EXTENTS"));
    }

    xcb_atom_t Atom(const char *name) const
    {
        const TReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                FConnection, xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QList<quint32> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        const TReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                FConnection, xcb_get_property(FConnection, 0, window, property, type, 0, 1024),
                nullptr),
            &std::free);
        if (!reply || reply->type != type || reply->format != 32)
            return {};
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        return QList<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }

    xcb_connection_t *FConnection;
};

std::optional<QMargins> WindowManagerFrame(QWidget &window)
{
    // The offscreen platform offers the interface too, without a connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return std::nullopt;
    return TX11Frames(x11->connection()).Ask(xcb_window_t(window.winId()));
}

#else

std::optional<QMargins> WindowManagerFrame(QWidget &)
{
    return std::nullopt;
}

#endif

} // namespace

QMarginsF ExpectedFrameMargins(QWidget &window)
{
    window.winId();
    if (const std::optional<QMargins> frame = WindowManagerFrame(window))
        return QMarginsF(*frame) / window.windowHandle()->devicePixelRatio();
    return QMarginsF(window.windowHandle()->frameMargins());
}

QSize ClientSizeWithin(QSize outer, const QMarginsF &frame)
{
    return QSizeF(outer).shrunkBy(frame).toSize();
}

QPoint FittedPlace(const QRect &outer, const QRect &area)
{
    const auto fit = [](int start, int length, int areaStart, int areaLength) {
        return std::max(areaStart, std::min(start, areaStart + areaLength - length));
    };
    return QPoint(fit(outer.x(), outer.width(), area.x(), area.width()),
                  fit(outer.y(), outer.height(), area.y(), area.height()));
}

// The client's place is set, not the frame's: the toolkit knows no frame before the window is
// framed, so it would take a frame position for the client's. A frame of fractional logical
// pixels (a scaled screen) is rounded down, towards the upper left: a window moved to fit
// stays inside the screen's right and bottom edges.
void MoveFrameTo(QWidget &window, QPoint outer, const QMarginsF &frame)
{
    const QPoint client = outer + QPoint(qFloor(frame.left()), qFloor(frame.top()));
    window.setGeometry(QRect(client, window.size()));
}

void PlaceOnScreen(QWidget &window, QPoint designed)
{
    const QMarginsF frame = ExpectedFrameMargins(window);
    QScreen *screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = window.screen();
    const QSize outer = QSizeF(window.size()).grownBy(frame).toSize();
    MoveFrameTo(window, FittedPlace(QRect(designed, outer), screen->availableGeometry()), frame);
}
