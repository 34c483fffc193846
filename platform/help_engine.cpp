/*
 * Starts the viewer for the one known command, giving false for other values, and keeps the help
 * file's name in a static that is made on first use.
 */
#include "help_engine.h"

#include "app_paths.h"

#include <QProcess>

namespace {

bool ShowContents(const QString& helpFile)
{
    return QProcess::startDetached(AppPaths::ProgramFile(QString::fromLatin1(kHelpViewerProgram)), {helpFile},
                                   AppPaths::ProgramFolder());
}

}  // namespace

QString& ApplicationHelpFile()
{
    static QString helpFile;
    return helpFile;
}

bool WinHelp(const QString& helpFile, HelpCommand command)
{
    switch (command) {
    case HelpCommand::HELP_CONTENTS:
        return ShowContents(helpFile);
    }
    return false;
}
