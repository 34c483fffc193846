#include "window_manager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The bits of _MOTIF_WM_HINTS, as Motif defined them and the window managers read them.
constexpr uint32_t kMwmHintsFunctions = 1U << 0;
constexpr uint32_t kMwmHintsDecorations = 1U << 1;
constexpr uint32_t kMwmFuncMove = 1U << 2;
constexpr uint32_t kMwmFuncMinimize = 1U << 3;
constexpr uint32_t kMwmFuncClose = 1U << 5;
constexpr uint32_t kMwmDecorBorder = 1U << 1;
constexpr uint32_t kMwmDecorTitle = 1U << 3;
constexpr uint32_t kMwmDecorMenu = 1U << 4;
constexpr uint32_t kMwmDecorMinimize = 1U << 5;

struct MotifHints {
    uint32_t flags = kMwmHintsFunctions | kMwmHintsDecorations;
    uint32_t functions = kMwmFuncMove;
    uint32_t decorations = kMwmDecorBorder | kMwmDecorTitle;
    int32_t inputMode = 0;
    uint32_t status = 0;
};

// No resize function and no resize handles: every window of the program has a fixed size.
MotifHints HintsFor(WindowManager::Controls controls)
{
    MotifHints hints;
    switch (controls) {
    case WindowManager::Controls::None:
        break;
    case WindowManager::Controls::Close:
        hints.functions |= kMwmFuncClose;
        hints.decorations |= kMwmDecorMenu;
        break;
    case WindowManager::Controls::MinimiseAndClose:
        hints.functions |= kMwmFuncMinimize | kMwmFuncClose;
        hints.decorations |= kMwmDecorMenu | kMwmDecorMinimize;
        break;
    }
    return hints;
}

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window-system window of a shown or created window; 0 before Qt has made one. It
// never makes one itself.
xcb_window_t NativeWindow(const QWidget* window)
{
    return window->testAttribute(Qt::WA_WState_Created) ? static_cast<xcb_window_t>(window->internalWinId()) : 0;
}

std::optional<QMargins> ReadFrameExtents(xcb_connection_t* connection, xcb_atom_t frameExtents, const QWidget* window)
{
    const xcb_window_t native = NativeWindow(window);
    if (!native)
        return std::nullopt;
    const auto cookie = xcb_get_property(connection, 0, native, frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4 * 4)
        return std::nullopt;
    const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The window manager counts device pixels; the window's geometry is in its own.
    const qreal ratio = window->devicePixelRatioF();
    const auto scaled = [ratio](uint32_t side) { return qRound(side / ratio); };
    return QMargins(scaled(sides[0]), scaled(sides[2]), scaled(sides[1]), scaled(sides[3]));
}

// Where a placement puts the window's frame, given the screen and the frame where it is.
using Placement = std::function<QPoint(const QRect& screen, const QRect& frame)>;

// The window manager's side of one top-level window: its hints are written each time it
// is about to be mapped, and a placement is made again as the window manager maps, frames
// and shows the window.
class WindowLink : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WindowLink(QWidget* window) : QObject(window), window_(window), connection_(Connection())
    {
        setObjectName(QStringLiteral("WindowManagerLink"));
        window->installEventFilter(this);
        if (!connection_)
            return;
        motifHints_ = InternAtom(connection_, "_MOTIF_WM_HINTS");
        frameExtents_ = InternAtom(connection_, "_NET_FRAME_EXTENTS");
        requestFrameExtents_ = InternAtom(connection_, "_NET_REQUEST_FRAME_EXTENTS");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~WindowLink() override
    {
        if (connection_ && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    static WindowLink* Of(QWidget* window)
    {
        auto* link = window->findChild<WindowLink*>(QStringLiteral("WindowManagerLink"), Qt::FindDirectChildrenOnly);
        return link ? link : new WindowLink(window);
    }

    void SetControls(WindowManager::Controls controls)
    {
        controls_ = controls;
        if (window_->isVisible())
            WriteHints();
    }

    std::optional<QMargins> FrameExtents() const
    {
        return connection_ ? ReadFrameExtents(connection_, frameExtents_, window_) : std::nullopt;
    }

    // Places the window now, and again once the window manager has shown it and its frame
    // is known: a window manager may place a window of its own accord as it maps it,
    // whatever position the window asked for (metacity puts a dialog at the top of its
    // parent).
    void Place(Placement placement)
    {
        Apply(placement, FrameExtents());
        placement_ = std::move(placement);
        placementPending_ = true;
        SettlePlacement();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            WriteHints();
            RequestFrameExtents();
        } else if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous()) {
            // The unmapping is not reported yet; the next showing waits for its own map.
            placementPending_ = false;
            mapped_ = onScreen_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const xcb_window_t native = NativeWindow(window_);
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_MAP_NOTIFY:
            if (static_cast<const xcb_map_notify_event_t*>(message)->window == native) {
                mapped_ = true;
                SettleFromEventLoop();
            }
            break;
        // The first exposure after the map: the window manager has shown the frame, and
        // placed it before it did. Openbox places a window before it maps it, and does not
        // always expose it at once.
        case XCB_EXPOSE:
            if (static_cast<const xcb_expose_event_t*>(message)->window == native && mapped_ && !onScreen_) {
                onScreen_ = true;
                SettleFromEventLoop();
            }
            break;
        case XCB_UNMAP_NOTIFY:
            if (static_cast<const xcb_unmap_notify_event_t*>(message)->window == native)
                mapped_ = onScreen_ = false;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            if (property->window == native && property->atom == frameExtents_)
                SettleFromEventLoop();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Written on every showing: Qt writes its own hints whenever it makes the window.
    void WriteHints()
    {
        const xcb_window_t native = NativeWindow(window_);
        if (!connection_ || !controls_ || !native)
            return;
        const MotifHints hints = HintsFor(*controls_);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, native, motifHints_, motifHints_, 32,
                            sizeof(hints) / sizeof(uint32_t), &hints);
        xcb_flush(connection_);
    }

    // Asks the window manager to report the frame before the window is mapped, so that
    // the first showing is placed by its frame as early as the window manager allows.
    void RequestFrameExtents()
    {
        const xcb_window_t native = NativeWindow(window_);
        if (!connection_ || !native)
            return;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = native;
        request.type = requestFrameExtents_;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(connection_);
    }

    // Placed from the event loop rather than from inside Qt's own handling of the window
    // system's events.
    void SettleFromEventLoop()
    {
        if (placementPending_)
            QMetaObject::invokeMethod(this, &WindowLink::SettlePlacement, Qt::QueuedConnection);
    }

    // The placement holds once it has been made with the frame known on a window shown on
    // the screen; until then it is made again at each step of the window manager's.
    void SettlePlacement()
    {
        if (!placementPending_ || !mapped_)
            return;
        const std::optional<QMargins> extents = FrameExtents();
        if (!extents)
            return;
        Apply(placement_, extents);
        if (onScreen_)
            placementPending_ = false;
    }

    void Apply(const Placement& placement, const std::optional<QMargins>& extents)
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect client = window_->geometry();
        const QMargins margins = extents.value_or(QtFrameMargins());
        const QPoint frameTopLeft = placement(screen->geometry(), client.marginsAdded(margins));
        window_->setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), client.size()));
    }

    // Qt's own idea of the frame: what the platform other than X11 reports, and nothing on
    // X11 until the window manager has framed the window.
    QMargins QtFrameMargins() const
    {
        const QRect frame = window_->frameGeometry();
        const QRect client = window_->geometry();
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    }

    QWidget* window_;
    xcb_connection_t* connection_;
    xcb_atom_t motifHints_ = XCB_ATOM_NONE;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents_ = XCB_ATOM_NONE;
    std::optional<WindowManager::Controls> controls_;
    Placement placement_;
    bool placementPending_ = false;
    bool mapped_ = false;
    bool onScreen_ = false;
};

QPoint Centred(const QRect& screen, const QRect& frame)
{
    return screen.topLeft() + QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2);
}

}  // namespace

namespace WindowManager {

void SetControls(QWidget* window, Controls controls)
{
    WindowLink::Of(window)->SetControls(controls);
}

void CentreOnScreen(QWidget* window)
{
    WindowLink::Of(window)->Place(Centred);
}

void MoveFrameTop(QWidget* window, int top)
{
    WindowLink::Of(window)->Place([top](const QRect&, const QRect& frame) { return QPoint(frame.left(), top); });
}

}  // namespace WindowManager
