#pragma once

#include <QByteArray>

#include <sys/types.h>

// The file calls that read and save the hive, gathered in one place so that a test can
// stand between them and the disk. Each keeps the system call's convention: -1 and errno
// on failure.
class HiveFiles {
public:
    virtual ~HiveFiles() = default;

    virtual int Open(const QByteArray& path, int flags, mode_t mode = 0);
    // Makes and opens a new file from a name ending in "XXXXXX", which it fills in.
    virtual int OpenTemporary(QByteArray& pattern);
    virtual ssize_t Read(int fd, void* buffer, size_t size);
    virtual ssize_t Write(int fd, const void* buffer, size_t size);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const QByteArray& from, const QByteArray& to);
    virtual int Unlink(const QByteArray& path);

    // The calls made straight to the system.
    static HiveFiles& System();
};
