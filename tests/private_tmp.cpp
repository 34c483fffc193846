// Runs a test program with a /tmp of its own: an empty tmpfs that the program and every
// process it starts see, and no one else does. The single-instance lock lives in a fixed
// folder under /tmp, whatever the environment says, so this is what keeps the locks of
// tests that run at once, in this suite and in others on the machine, apart.
//
// As root a mount namespace is enough. An ordinary user gets the right to mount in a user
// namespace of its own in which it keeps its own user and group ids, so that ownership
// checks see the files it makes as its own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "private_tmp: %s: %s\n", what, std::strerror(errno));
    return 125;
}

bool WriteFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

bool EnterOwnNamespaces()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (uid == 0)
        return ::unshare(CLONE_NEWNS) == 0;
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: private_tmp PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!EnterOwnNamespaces())
        return Fail("cannot enter a mount namespace of its own");
    // Nothing mounted from here on reaches the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail("cannot make the mounts private");
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return Fail("cannot mount a tmpfs on /tmp");
    ::execv(argv[1], argv + 1);
    return Fail(argv[1]);
}
