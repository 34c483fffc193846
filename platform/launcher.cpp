#include "launcher.h"

#include <QProcess>

namespace Launcher {

bool StartDetached(const QString& program, const QStringList& arguments)
{
    // QProcess execs the program itself with the argument vector as given: no shell
    // sees the arguments, so quotes, blanks and shell characters reach it literally.
    return QProcess::startDetached(program, arguments);
}

}  // namespace Launcher
