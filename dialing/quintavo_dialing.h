#pragma once

#include <QString>

// The dial string and the dialer's command line. No widgets: the choose-phone dialog,
// the main window's dial command and the dialer program all share this unit.

// The dial string of the last dial command, line prefix included; empty at start.
extern QString NumberToDial;

// The file name of the dialer program in the program's folder.
inline constexpr char kDialerFileName[] = "DIALER.EXE";

// The command line is handed over in a buffer of 1024 characters, NUL included.
inline constexpr int kCommandLineLimit = 1023;

// The outside line is one character, a whole one: the settings keep no more of what
// they read, the options dialog takes no more, and a dial string's line prefix holds no
// more. The outside line a text gives is its first character; none for the empty text.
QString OutsideLine(const QString& text);

// The dial string for `number`: when `extLineNumber` is not empty, the line prefix
// (the mode letter `disca`, `extLineNumber`, ",") in front of the number; otherwise the
// number alone, whatever `disca` holds.
QString WithLinePrefix(const QString& number, const QString& disca, const QString& extLineNumber);

// The number inside a dial string: a leading line prefix ("T" or "P", an outside line,
// ",") taken off; any other dial string is the number itself.
QString WithoutLinePrefix(const QString& dialString);

// The full path of the dialer program in the folder of the running program.
QString DialerPath();

// The dialer's command line: the quoted `dialerPath`, one blank, the dial string.
QString DialerCommandLine(const QString& dialerPath, const QString& dialString);

// Whether a command line fits the buffer: at most kCommandLineLimit characters.
bool CommandLineFits(const QString& commandLine);

// Starts the dialer program of the program's folder with the whole dial string as its
// one argument, detached, unless the command line would not fit, so that a dial string
// cut short is never dialled. Returns whether the dialer was started.
bool StartDialer(const QString& dialString);
