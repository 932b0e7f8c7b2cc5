#pragma once
// Tells when a top-level window with a given title is mapped on the X display of $DISPLAY,
// by listening to the root window's structure events: no polling and nothing asked of the
// program that opens the window.

#include <QByteArray>
#include <QElapsedTimer>
#include <cstdlib>
#include <poll.h>
#include <xcb/xcb.h>

namespace Bench {

class TXMapWatch {
public:
    TXMapWatch()
    {
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection))
            return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(FConnection);
        FReady = true;
    }
    ~TXMapWatch() { xcb_disconnect(FConnection); }
    TXMapWatch(const TXMapWatch &) = delete;
    TXMapWatch &operator=(const TXMapWatch &) = delete;

    // False without an X display.
    bool Ready() const { return FReady; }

    // Drops the events seen so far.
    void Drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection))
            std::free(event);
    }

    // Waits until a window whose title starts with `title` is mapped; false on time-out.
    bool WaitForMap(const QByteArray &title, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                std::free(event);
                if (mapped && Title(window).startsWith(title))
                    return true;
            }
            pollfd fd{xcb_get_file_descriptor(FConnection), POLLIN, 0};
            ::poll(&fd, 1, int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
        }
        return false;
    }

private:
    QByteArray Title(xcb_window_t window)
    {
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            FConnection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(FConnection, cookie, nullptr);
        if (!reply)
            return {};
        const QByteArray title(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return title;
    }

    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = 0;
    bool FReady = false;
};

} // namespace Bench
