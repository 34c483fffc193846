#include "launcher.h"

#include "log_categories.h"

#include <QProcess>

namespace Launcher {

bool StartDetached(const QString& program, const QStringList& arguments)
{
    // QProcess execs the program itself with the argument vector as given: no shell
    // sees the arguments, so quotes, blanks and shell characters reach it literally.
    if (QProcess::startDetached(program, arguments))
        return true;
    // The arguments stay out of the log: a dial string is a contact's number.
    qCWarning(lcLaunch) << "could not start" << program;
    return false;
}

}  // namespace Launcher
