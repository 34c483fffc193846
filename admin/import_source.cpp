#include "import_source.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A pipe reached by name through /dev/stdin or /proc/self/fd/0 is the standard input
// itself: opened anew it would wait for a writer that may have finished already.
bool IsOwnStandardInput(int fd)
{
    struct stat opened {};
    struct stat input {};
    return ::fstat(fd, &opened) == 0 && S_ISFIFO(opened.st_mode) && ::fstat(STDIN_FILENO, &input) == 0 &&
           SameFile(opened, input);
}

// 1 once there is data or every writer has gone, 0 when the time ran out first, -1 with
// errno on failure.
int PollForData(int fd, int timeout)
{
    pollfd request{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&request, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

}  // namespace

ImportSource::~ImportSource()
{
    if (owned_)
        ::close(fd_);
}

QString ImportSource::ShownName(const QString& path)
{
    return IsStandardInput(path) ? QStringLiteral("a entrada padrão") : QStringLiteral("o arquivo ") + path;
}

// Opening a FIFO for reading blocks until a writer opens it; opened without blocking, it
// is waited for in poll instead, after a word to the user, and read blocking from then on.
bool ImportSource::Open(const QString& path, const std::function<void()>& waiting)
{
    if (IsStandardInput(path)) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return Failed(errno);
        owned_ = true;
        if (IsOwnStandardInput(fd_)) {
            ::close(fd_);
            fd_ = STDIN_FILENO;
            owned_ = false;
        } else if (!WaitForWriter(waiting)) {
            return false;
        }
    }
    return QIODevice::open(QIODevice::ReadOnly);
}

bool ImportSource::WaitForWriter(const std::function<void()>& waiting)
{
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return Failed(errno);
    if (S_ISFIFO(status.st_mode)) {
        int ready = PollForData(fd_, 0);
        if (ready == 0) {
            waiting();
            ready = PollForData(fd_, -1);
        }
        if (ready < 0)
            return Failed(errno);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return Failed(errno);
    return true;
}

bool ImportSource::Failed(int error)
{
    error_ = error;
    return false;
}

// Fills the whole request unless the file ends or fails first, so that a look ahead
// through peek sees as much of a pipe as of a file.
qint64 ImportSource::readData(char* data, qint64 maxSize)
{
    if (error_)
        return -1;
    qint64 done = 0;
    while (done < maxSize) {
        const ssize_t count = ::read(fd_, data + done, static_cast<size_t>(maxSize - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            Failed(errno);
            return done > 0 ? done : -1;
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}
