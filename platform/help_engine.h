#pragma once

#include <QString>

// The help engine's commands that the program gives.
enum class HelpCommand { HELP_CONTENTS = 3 };

// The help viewer, a program of its own in the program's folder: it shows an HTML
// help file given as its one argument.
inline constexpr char kHelpViewerProgram[] = "quintavo-ajuda";
// The help file that ships in the program's folder.
inline constexpr char kHelpFileName[] = "Ajuda.html";

// The application's help file, set at start-up; empty until then.
QString& ApplicationHelpFile();

// Asks the help engine to act on a help file. HELP_CONTENTS shows the file's
// contents in the help viewer, started detached from the program's folder, so that
// it runs on as a process of its own, usable while a modal dialog waits. False
// when the viewer could not be started.
bool WinHelp(const QString& helpFile, HelpCommand command);
