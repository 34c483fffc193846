/*
 * Runs code without root's rights and prepares files for it. As root, RunAsOrdinaryUser forks a
 * child that drops its rights, runs the piece and sends the bytes back through a pipe; a reserved
 * exit status tells a failed drop from a failed piece. Otherwise the piece runs in this process.
 */
#include "ordinary_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr int kCannotDropRights = 3;

void WriteAllTo(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count <= 0)
            return;
        done += count;
    }
}

QByteArray ReadAllFrom(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, count);
    return bytes;
}

bool BecomeNobody()
{
    // The order matters: after setuid the process may no longer change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0;
}

// The child leaves with _exit: no destructors, no leak report of the parent's
// objects that it inherited.
[[noreturn]] void RunInChild(const std::function<QByteArray()>& piece, int out)
{
    if (!BecomeNobody())
        ::_exit(kCannotDropRights);
    WriteAllTo(out, piece());
    ::_exit(0);
}

}  // namespace

OtherUserRun RunAsOrdinaryUser(const std::function<QByteArray()>& piece)
{
    if (::geteuid() != 0)
        return {piece(), {}};
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {std::nullopt, QStringLiteral("no pipe to a child process")};
    const pid_t child = ::fork();
    if (child < 0)
        return {std::nullopt, QStringLiteral("fork failed")};
    if (child == 0) {
        ::close(pipeEnds[0]);
        RunInChild(piece, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    // Reading ends only when no write end is open, hence the close just before. It also comes
    // before waitpid, since a child with more output than the pipe holds would block for ever
    // while the parent waited.
    const QByteArray output = ReadAllFrom(pipeEnds[0]);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRights)
        return {std::nullopt, QStringLiteral("running as root, and the rights of user nobody cannot be taken")};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {std::nullopt, QStringLiteral("the child process as user nobody failed")};
    return {output, {}};
}

void OpenFolderToOrdinaryUser(const QString& folder, const QString& stopAt)
{
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // The slash keeps out stopAt itself and names that merely begin alike: for "/tmp/a",
    // "/tmp/a/b" is opened but "/tmp/ab" is not.
    const QString inside = QDir(stopAt).canonicalPath() + QLatin1Char('/');
    QDir ancestor(folder);
    while (ancestor.cdUp() && ancestor.canonicalPath().startsWith(inside)) {
        const QByteArray path = QFile::encodeName(ancestor.canonicalPath());
        struct stat info {};
        if (::stat(path.constData(), &info) == 0)
            ::chmod(path.constData(), (info.st_mode & 07777) | S_IXOTH | S_IXGRP);
    }
}

void GiveToOrdinaryUser(const QString& path)
{
    if (::geteuid() == 0)
        ::chown(QFile::encodeName(path).constData(), kNobody, kNoGroup);
}

void DropToOrdinaryUser()
{
    // Leaving here keeps the program from being started as root after all.
    if (::geteuid() == 0 && !BecomeNobody())
        ::_exit(kCannotDropRights);
}
