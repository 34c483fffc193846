#pragma once

class QWidget;

// What the program tells the window manager of its top-level windows, and what the window
// manager tells back, on X11. Qt derives its hints from the window flags and leaves the
// decorations to the window manager's defaults whenever a title bar has no buttons; these
// say exactly which buttons and actions a window has. On another window system, and on the
// offscreen platform, nothing is told and the frame is the one Qt knows.
namespace WindowManager {

enum class Controls {
    // A title bar with its caption and no buttons; the window can only be moved.
    None,
    // The system menu and the close button.
    Close,
    // The system menu, minimise and close; no maximise.
    MinimiseAndClose,
};

// The window's title-bar buttons and actions, told to the window manager each time the
// window is shown. A fixed size (minimum and maximum alike) makes it unresizable.
void SetControls(QWidget* window, Controls controls);

// Centres the window, frame included, on the whole primary screen. While the frame is
// not known the client area is centred; the window is centred again once the window
// manager has mapped it and reported its frame, while this showing lasts.
void CentreOnScreen(QWidget* window);

// Puts the top edge of the window's frame at `top` of the screen, keeping its horizontal
// place; again once the frame is reported, as the centring does.
void MoveFrameTop(QWidget* window, int top);

}  // namespace WindowManager
