#pragma once

#include <QIcon>

// The icon of the address book's windows, as a window manager shows it on a frame, in a
// task bar and in its window switcher: the desktop icon drawn at 16, 32, 48 and 64 pixels.
// Each size is a small picture of its own, so the start-up decodes a few kilobytes and
// every window hands the X server some 30 KB; the 256-pixel icon with its 2x variant
// would be decoded at the start and sent with each window, 1.3 MB each time.
QIcon WindowIcon();
