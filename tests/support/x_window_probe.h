#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

struct xcb_connection_t;

// Reads the X server over a connection of its own, as a pager does: what the program and
// the window manager wrote on a window, where the window manager framed it, which window
// is active; and sends a window the close request that a window manager sends.
class XWindowProbe {
public:
    XWindowProbe();
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    // The 32-bit values of a property, whatever its type.
    QList<quint32> Values(quint32 window, const char* property) const;
    // The names of the atoms a property holds.
    QStringList AtomNames(quint32 window, const char* property) const;
    std::optional<QMargins> FrameExtents(quint32 window) const;
    // The window's frame as the user sees it: the client area grown by the frame extents.
    std::optional<QRect> Frame(quint32 window) const;
    QRect Screen() const;
    quint32 ActiveWindow() const;
    bool Viewable(quint32 window) const;

    // WM_DELETE_WINDOW, as a window manager sends it for a close button or Alt+F4.
    void SendCloseRequest(quint32 window) const;
    // _NET_CLOSE_WINDOW: asks the window manager to close the window, as a taskbar does;
    // it then acts as for its close button or Alt+F4.
    void AskWindowManagerToClose(quint32 window) const;

    // Runs the event loop until `done` holds: it is asked again whenever the X server
    // tells this connection of a change on the root window or a window of the program, and
    // whenever Qt handles an event of the window system. False at the deadline.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

private:
    quint32 Atom(const char* name) const;
    QRect ClientOnScreen(quint32 window) const;
    void DropEvents() const;
    // A client message about `window` with two values, sent to the window `to`.
    void SendClientMessage(quint32 to, quint32 window, const char* type, quint32 first, quint32 second, quint32 mask) const;

    xcb_connection_t* connection_;
    quint32 root_;
};
