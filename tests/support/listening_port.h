#pragma once

#include <QtGlobal>

// The loopback TCP port that the process listens on, as the kernel lists it; 0 while it
// listens on none. A server told to take any free port (port 0) is found this way, so
// no port is chosen first and then lost to another test before the server binds it.
quint16 LoopbackListeningPort(qint64 pid);
