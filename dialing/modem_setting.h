#pragma once

#include <QString>

// The serial line of the modem that the dialer dials through: the text value "Modem"
// under HKEY_LOCAL_MACHINE\SOFTWARE\Quintavo 1.0, such as /dev/ttyACM0. Empty when no
// modem is configured: a missing key or value, a blank or unreadable one.
QString ConfiguredModem();
