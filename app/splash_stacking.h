#pragma once

class TFormAbout;

// The splash stays on top of every window while the program starts, and a message box
// or dialog shown meanwhile (the report of a table that cannot be opened, above all)
// would be drawn under it. From now on, every dialog shown while the splash is visible
// stays on top as well, and is mapped after it, so the window manager puts it above;
// a dialog shown again once the splash is gone is an ordinary window again. The
// splash's own flags do not change.
void KeepDialogsAboveSplash(TFormAbout* splash);
