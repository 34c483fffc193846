/*
 * Defines some C library calls under their own names, so that calls from the code under test
 * arrive here. Outside the watched folder they pass straight to the real function. Inside it, a
 * false from Change() makes the call fail with EIO; otherwise the real call runs and its success
 * is recorded on the simulated disk, except that fsync touches the simulated disk alone.
 */
#include "power_loss_system_calls.h"

#include "power_loss_vfs.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Watch {
    PowerLossVfs* vfs = nullptr;
    QString folder;
};

// One watch serves the whole process: a second PowerLossSystemCalls would replace the first one's,
// and the end of either clears it.
Watch watch;

template <typename Call>
Call Real(const char* name)
{
    // RTLD_NEXT skips the definitions here; calling the function by name would come back to them
    // without end.
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

bool Watched(const QString& path)
{
    return watch.vfs && (path == watch.folder || path.startsWith(watch.folder + QLatin1Char('/')));
}

bool Watched(const char* path)
{
    return watch.vfs && path && Watched(QFile::decodeName(path));
}

int Failed()
{
    errno = EIO;
    return -1;
}

QString PathOf(int fd)
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path);
    // readlink adds no terminating zero, so the length has to bound the bytes.
    return length > 0 ? QFile::decodeName(QByteArray(path, static_cast<int>(length))) : QString();
}

}  // namespace

PowerLossSystemCalls::PowerLossSystemCalls(PowerLossVfs& vfs, const QString& folder)
{
    watch = Watch{&vfs, folder};
}

PowerLossSystemCalls::~PowerLossSystemCalls()
{
    watch = Watch{};
}

extern "C" {

int mkostemp(char* pattern, int flags)
{
    static const auto real = Real<int (*)(char*, int)>("mkostemp");
    if (!Watched(pattern))
        return real(pattern, flags);
    if (!watch.vfs->Change())
        return Failed();
    const int fd = real(pattern, flags);
    if (fd >= 0) {
        // The real call has by now written the chosen name over the pattern's placeholders.
        const QString path = QFile::decodeName(pattern);
        watch.vfs->Disk().Create(path);
        watch.vfs->Own(path);
    }
    return fd;
}

int mkdir(const char* path, mode_t mode)
{
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    if (!Watched(path))
        return real(path, mode);
    if (!watch.vfs->Change())
        return Failed();
    const int result = real(path, mode);
    if (result == 0)
        watch.vfs->Disk().MakeFolder(QFile::decodeName(path));
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (!Watched(from))
        return real(fromFolder, from, toFolder, to, flags);
    if (!watch.vfs->Change())
        return Failed();
    const int result = real(fromFolder, from, toFolder, to, flags);
    // A refused rename changes nothing, so the simulated disk must not see it.
    if (result == 0) {
        watch.vfs->Own(QFile::decodeName(to));
        watch.vfs->Disk().Rename(QFile::decodeName(from), QFile::decodeName(to));
    }
    return result;
}

int unlink(const char* path)
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    if (!Watched(path))
        return real(path);
    if (!watch.vfs->Change())
        return Failed();
    const int result = real(path);
    if (result == 0)
        watch.vfs->Disk().Remove(QFile::decodeName(path));
    return result;
}

int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    const QString path = watch.vfs ? PathOf(fd) : QString();
    if (!Watched(path))
        return real(fd);
    if (!watch.vfs->Change() || !watch.vfs->SyncWorks())
        return Failed();
    // Success is reported although nothing became lasting, so a later power loss can still take
    // the changes.
    if (!watch.vfs->SyncLasts())
        return 0;
    // Syncing a folder makes its names last, and syncing a file its content; neither does the
    // other's part.
    if (QFileInfo(path).isDir())
        watch.vfs->Disk().SyncFolder(path);
    else if (const PowerLossDisk::FileRef file = watch.vfs->Disk().Find(path))
        file->Sync();
    return 0;
}

}  // extern "C"
