#pragma once

#include <QString>
#include <QStringList>

// Starts other programs, the way the platform's program launch did: fire and forget.
namespace Launcher {

// Starts `program` directly (never through a shell) with `arguments`, each handed over
// as one argument whatever characters it holds. The program runs detached: it is not
// waited for and it outlives this process. Returns whether it could be started.
bool StartDetached(const QString& program, const QStringList& arguments);

}  // namespace Launcher
