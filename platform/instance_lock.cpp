#include "instance_lock.h"

#include "app_paths.h"
#include "private_files.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder lies in /tmp, which every user may write: it is used only when it is a real
// folder of this user's that no one else may write, so that no one else can take the
// lock or point it elsewhere. Only the folder itself is ever made: without /tmp there
// is no lock.
bool PrivateFolder(const QByteArray& folder)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && PrivateFiles::OnlyOwnerMayChange(info);
}

// Takes the lock on an open descriptor, kept in `descriptor` while the lock is held.
InstanceLock TakeNamedMutex(const QString& name, int& descriptor)
{
    descriptor = -1;
    const QByteArray folder = QFile::encodeName(AppPaths::LockFolder());
    if (!PrivateFolder(folder))
        return InstanceLock::Failed;
    const QByteArray path = folder + '/' + QFile::encodeName(name) + ".lock";
    const int opened = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0)
        return InstanceLock::Failed;
    if (::flock(opened, LOCK_EX | LOCK_NB) == 0) {
        descriptor = opened;
        return InstanceLock::Created;
    }
    const int error = errno;
    ::close(opened);
    return error == EWOULDBLOCK ? InstanceLock::AlreadyExists : InstanceLock::Failed;
}

}  // namespace

InstanceLock CreateNamedMutex(const QString& name)
{
    int descriptor = -1;
    return TakeNamedMutex(name, descriptor);  // the descriptor stays open: the lock is the signal
}

ScopedNamedMutex::ScopedNamedMutex(const QString& name) : state_(TakeNamedMutex(name, descriptor_)) {}

ScopedNamedMutex::~ScopedNamedMutex()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}
