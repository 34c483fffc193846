#include "private_files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

std::optional<QString> DistrustOf(const struct stat& info, const QString& path)
{
    if (OnlyOwnerMayChange(info))
        return std::nullopt;
    const bool folder = S_ISDIR(info.st_mode);
    const QString what = folder ? QStringLiteral("a pasta %1").arg(path) : QStringLiteral("o arquivo %1").arg(path);
    if (info.st_uid != ::getuid())
        return what + QStringLiteral(" pertence a outro usuário");
    return what + (folder ? QStringLiteral(" pode ser alterada") : QStringLiteral(" pode ser alterado")) +
           QStringLiteral(" por outros usuários (corrija com: chmod go-w %1)").arg(path);
}

bool MakeOneFolder(const QByteArray& folder, const QByteArray& parent)
{
    if (::mkdir(folder.constData(), kOwnerOnly) == 0)
        return ::chmod(folder.constData(), kOwnerOnly) == 0 && SyncFolder(parent);
    return errno == EEXIST;
}

}  // namespace

bool OnlyOwnerMayChange(const struct stat& info)
{
    return info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QString> Distrust(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return DistrustOf(info, path);
}

std::optional<QString> Distrust(int fd, const QString& path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return DistrustOf(info, path);
}

bool SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// mkdir's mode passes through the umask, which may take the owner's own rights away too.
bool MakePrivateFolder(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    qsizetype end = 0;
    QString parent = QStringLiteral("/");
    while (end >= 0) {
        end = absolute.indexOf(QLatin1Char('/'), end + 1);
        const QString part = end < 0 ? absolute : absolute.left(end);
        if (!MakeOneFolder(QFile::encodeName(part), QFile::encodeName(parent)))
            return false;
        parent = part;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace PrivateFiles
