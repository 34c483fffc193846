/*
 * Asks the X server about windows by blocking round trips on a private connection, and waits for
 * states to come true. The queries rest on Values, which reads a property by name; a window or
 * property that is gone yields an empty result rather than an error. WaitUntil joins two sources
 * of wake-ups, this connection's socket and the events Qt handles, and asks its condition again
 * after each. The root window and its event mask are set once, in the constructor.
 */
#include "x_window_probe.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb replies are allocated with malloc and belong to the caller. A null reply, from a failed
// request, passes through, so callers test the pointer.
template <typename Reply>
ReplyPointer<Reply> Take(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

// Calls back, from the event loop, after each event of the window system that Qt handles:
// whatever the program did with it has happened by then.
class AfterNativeEvents : public QAbstractNativeEventFilter {
public:
    // The calls still waiting go with `context`.
    AfterNativeEvents(QObject* context, std::function<void()> callback) : context_(context), callback_(std::move(callback))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~AfterNativeEvents() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // The filter runs before Qt handles the event. The zero timer puts the callback off until
    // control is back in the event loop, and false lets Qt go on with the event.
    bool nativeEventFilter(const QByteArray&, void*, qintptr*) override
    {
        QTimer::singleShot(0, context_, callback_);
        return false;
    }

private:
    // Must outlive the filter; when it is destroyed, Qt drops the timers still pending on it.
    QObject* context_;
    std::function<void()> callback_;
};

}  // namespace

// A null display name makes xcb use DISPLAY.
XWindowProbe::XWindowProbe() : connection_(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(connection_))
        throw std::runtime_error("the probe cannot reach the X server");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Property changes on the root cover the active window; substructure events report when the
    // root's direct children are mapped, moved or destroyed.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    // Nothing here waits for a reply, so without the flush the request could sit in xcb's buffer.
    xcb_flush(connection_);
}

XWindowProbe::~XWindowProbe()
{
    xcb_disconnect(connection_);
}

// The 0 creates a name the server does not know yet, so NONE comes only from a failed request.
quint32 XWindowProbe::Atom(const char* name) const
{
    const auto reply =
        Take(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : quint32{XCB_ATOM_NONE};
}

// Returns 64 values at most. An absent property has format 0 and gives an empty list, as do
// properties of 8-bit or 16-bit items.
QList<quint32> XWindowProbe::Values(quint32 window, const char* property) const
{
    const auto reply = Take(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values.append(data[i]);
    return values;
}

QStringList XWindowProbe::AtomNames(quint32 window, const char* property) const
{
    QStringList names;
    for (quint32 atom : Values(window, property)) {
        const auto reply = Take(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
        if (reply)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
    }
    return names;
}

std::optional<QMargins> XWindowProbe::FrameExtents(quint32 window) const
{
    const QList<quint32> sides = Values(window, "_NET_FRAME_EXTENTS");
    if (sides.size() != 4)
        return std::nullopt;
    // The property lists left, right, top, bottom, while QMargins takes left, top, right, bottom:
    // {4, 5, 24, 6} becomes QMargins(4, 24, 5, 6).
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

// The geometry's own position is relative to the parent, which is the frame once a window manager
// has reparented the window. The window's origin is therefore translated to root coordinates, and
// only the size is taken from the geometry.
QRect XWindowProbe::ClientOnScreen(quint32 window) const
{
    const auto geometry = Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    const auto place = Take(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!geometry || !place)
        return {};
    return {place->dst_x, place->dst_y, geometry->width, geometry->height};
}

std::optional<QRect> XWindowProbe::Frame(quint32 window) const
{
    const std::optional<QMargins> extents = FrameExtents(window);
    if (!extents)
        return std::nullopt;
    // A 300x200 client at (104, 124) with margins of 4, and 24 at the top, gives a 308x228 frame
    // at (100, 100).
    return ClientOnScreen(window).marginsAdded(*extents);
}

// Taken from the data sent at connection time, so a later change of screen size does not show.
QRect XWindowProbe::Screen() const
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    return {0, 0, screen->width_in_pixels, screen->height_in_pixels};
}

quint32 XWindowProbe::ActiveWindow() const
{
    const QList<quint32> active = Values(root_, "_NET_ACTIVE_WINDOW");
    return active.isEmpty() ? 0 : active.first();
}

bool XWindowProbe::Viewable(quint32 window) const
{
    const auto attributes =
        Take(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Viewable also needs every ancestor mapped, so a mapped window inside an unmapped frame is
    // not.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// With an empty mask the server delivers to the client that created `to`; otherwise to the clients
// that selected one of the mask's events on it.
void XWindowProbe::SendClientMessage(quint32 to, quint32 window, const char* type, quint32 first, quint32 second,
                                     quint32 mask) const
{
    // Zeroed, so the three data values not set below go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(type);
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    xcb_send_event(connection_, 0, to, mask, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

void XWindowProbe::SendCloseRequest(quint32 window) const
{
    SendClientMessage(window, window, "WM_PROTOCOLS", Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, XCB_EVENT_MASK_NO_EVENT);
}

void XWindowProbe::AskWindowManagerToClose(quint32 window) const
{
    // The second value says the request comes from a pager or taskbar, which the window
    // manager obeys.
    SendClientMessage(root_, window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2,
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

void XWindowProbe::DropEvents() const
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        std::free(event);
}

bool XWindowProbe::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    const auto check = [&] {
        DropEvents();
        if (done())
            loop.quit();
    };
    QSocketNotifier serverSpoke(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(&serverSpoke, &QSocketNotifier::activated, &loop, check);
    // The context is the loop, so callbacks still queued when this function returns cannot run
    // against its dead locals.
    const AfterNativeEvents programSawEvent(&loop, check);
    bool timedOut = false;
    // One timer covers the whole wait: going round the loop again does not extend the deadline.
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // A state the window manager passes through on its way is no answer: `done` must still
    // hold once the loop has stopped.
    while (!timedOut) {
        DropEvents();
        if (done())
            return true;
        loop.exec();
    }
    // A state reached just as the time ran out still counts.
    DropEvents();
    return done();
}
