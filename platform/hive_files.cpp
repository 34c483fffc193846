/*
 * Forwards each virtual call to the system call behind it, so a subclass can replace single calls
 * and inherit the rest.
 */
#include "hive_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int HiveFiles::Open(const QByteArray& path, int flags, mode_t mode)
{
    // Close-on-exec keeps the descriptor from programs that this process starts.
    return ::open(path.constData(), flags | O_CLOEXEC, mode);
}

int HiveFiles::OpenTemporary(QByteArray& pattern)
{
    // The name is filled in within the caller's own array, which afterwards holds the real path.
    return ::mkostemp(pattern.data(), O_CLOEXEC);
}

ssize_t HiveFiles::Read(int fd, void* buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

ssize_t HiveFiles::Write(int fd, const void* buffer, size_t size)
{
    return ::write(fd, buffer, size);
}

int HiveFiles::Sync(int fd)
{
    return ::fsync(fd);
}

int HiveFiles::Close(int fd)
{
    return ::close(fd);
}

int HiveFiles::Rename(const QByteArray& from, const QByteArray& to)
{
    return ::rename(from.constData(), to.constData());
}

int HiveFiles::Unlink(const QByteArray& path)
{
    return ::unlink(path.constData());
}

HiveFiles& HiveFiles::System()
{
    static HiveFiles system;
    return system;
}
