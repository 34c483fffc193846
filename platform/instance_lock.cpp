#include "instance_lock.h"

#include "app_paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock CreateNamedMutex(const QString& name)
{
    const QByteArray path = QFile::encodeName(AppPaths::RuntimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return InstanceLock::Failed;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return InstanceLock::Created;  // the descriptor stays open: the lock is the signal
    const int error = errno;
    ::close(descriptor);
    return error == EWOULDBLOCK ? InstanceLock::AlreadyExists : InstanceLock::Failed;
}
