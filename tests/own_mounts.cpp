// Runs a program with mounts of its own, which it and every process it starts see, and
// no one else does:
//   own_mounts [--tmp] [--read-only FOLDER] PROGRAM [ARGUMENT...]
// --tmp puts a tmpfs on /tmp that shows all the old one held but this user's lock folder.
// The single-instance lock lives in that fixed folder under /tmp, whatever the environment
// says, so this is what keeps the locks of tests that run at once, in this suite and in
// others on the machine, apart.
// --read-only binds FOLDER over itself read-only: a medium that cannot be written, which
// stops root as it stops everyone else.
//
// As root a mount namespace is enough. An ordinary user gets the right to mount in a user
// namespace of its own in which it keeps its own user and group ids, so that ownership
// checks see the files it makes as its own. The kernel refuses that namespace inside a
// chroot (a new machine's root made by debootstrap, say) or where it is switched off;
// then the runner runs itself again through `sudo -n`, makes the mounts as root and goes
// back to the user's own ids before it starts PROGRAM, which so runs as the user it
// would have run as.
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int Fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "own_mounts: %s%s: %s\n", what, detail, std::strerror(errno));
    return 125;
}

int Usage()
{
    std::fprintf(stderr, "usage: own_mounts [--tmp] [--read-only FOLDER] PROGRAM [ARGUMENT...]\n");
    return 2;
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

// The ids that a runner started through sudo goes back to: "--as-user UID:GID".
struct User {
    uid_t uid = 0;
    gid_t gid = 0;
};

bool ParseUser(const char* text, User& user)
{
    unsigned long uid = 0;
    unsigned long gid = 0;
    char end = 0;
    if (std::sscanf(text, "%lu:%lu%c", &uid, &gid, &end) != 2)
        return false;
    user = {static_cast<uid_t>(uid), static_cast<gid_t>(gid)};
    return true;
}

bool BecomeUser(const User& user)
{
    const passwd* entry = ::getpwuid(user.uid);
    const bool groups = entry != nullptr ? ::initgroups(entry->pw_name, user.gid) == 0 : ::setgroups(0, nullptr) == 0;
    return groups && ::setresgid(user.gid, user.gid, user.gid) == 0 && ::setresuid(user.uid, user.uid, user.uid) == 0 &&
           ::getuid() == user.uid;
}

// Runs this runner again as root through sudo, keeping the environment (the tests steer
// their programs through it), and asks it to come back to this user's ids.
int RunThroughSudo(char** argv)
{
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return Fail("cannot find its own program");
    const std::string user = std::to_string(::getuid()) + ':' + std::to_string(::getgid());
    std::vector<char*> arguments{
        const_cast<char*>("sudo"),      const_cast<char*>("-n"),        const_cast<char*>("-E"), const_cast<char*>("--"), self,
        const_cast<char*>("--as-user"), const_cast<char*>(user.c_str())};
    for (char** argument = argv + 1; *argument != nullptr; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execvp("sudo", arguments.data());
    return Fail("has neither a user namespace nor sudo: cannot run ", "sudo");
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

// The flags of the mount the folder lies on are kept: in a user namespace they cannot be
// taken away.
bool MountReadOnly(const char* folder)
{
    struct statvfs info {};
    if (::statvfs(folder, &info) != 0 || ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0)
        return false;
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {{ST_NOSUID, MS_NOSUID},         {ST_NODEV, MS_NODEV},
                                                            {ST_NOEXEC, MS_NOEXEC},         {ST_NOATIME, MS_NOATIME},
                                                            {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [status, mountFlag] : kept)
        flags |= (info.f_flag & status) != 0 ? mountFlag : 0;
    return ::mount(nullptr, folder, nullptr, flags, nullptr) == 0;
}

// Leaves a chroot within this process's own mount namespace, as only root can: from a
// root moved below the working folder, ".." climbs to the namespace's real root.
// Returns the chroot's folder as seen from there, or an empty string.
std::string LeaveChroot()
{
    const int chrootFolder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (chrootFolder < 0 || ::chroot("/proc") != 0 || ::fchdir(chrootFolder) != 0)
        return {};
    struct stat here {};
    struct stat parent {};
    do {
        if (::chdir("..") != 0 || ::stat(".", &here) != 0 || ::stat("..", &parent) != 0)
            return {};
    } while (here.st_ino != parent.st_ino || here.st_dev != parent.st_dev);
    if (::chroot(".") != 0)
        return {};
    char folder[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(chrootFolder);
    const ssize_t length = ::readlink(link.c_str(), folder, sizeof folder - 1);
    ::close(chrootFolder);
    return length > 0 ? std::string(folder, static_cast<size_t>(length)) : std::string();
}

// Makes every mount of this namespace private. Inside a chroot "/" is no mount, so the
// change is made from the namespace's real root and the chroot entered again.
bool MakeMountsPrivate()
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    if (errno != EINVAL || ::getuid() != 0)
        return false;
    const std::string chrootFolder = LeaveChroot();
    return !chrootFolder.empty() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::chroot(chrootFolder.c_str()) == 0 && ::chdir("/") == 0;
}

// Puts a new tmpfs on /tmp and binds into it everything the old /tmp held but this
// user's lock folder: the test still reaches its build and source trees, which a CI run
// may have made under /tmp, and meets no lock but its own.
bool MountOwnTmp()
{
    const int old = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = old < 0 ? nullptr : ::opendir("/tmp");
    if (listing == nullptr)
        return false;
    std::vector<std::pair<std::string, unsigned char>> entries;
    const std::string lockFolder = "quintavo-" + std::to_string(::getuid());
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != lockFolder)
            entries.emplace_back(name, entry->d_type);
    }
    ::closedir(listing);
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return false;
    const std::string from = "/proc/self/fd/" + std::to_string(old) + '/';
    for (const auto& [name, type] : entries) {
        const std::string source = from + name;
        const std::string target = "/tmp/" + name;
        if (type == DT_LNK) {
            char link[4096] = {};
            const ssize_t length = ::readlink(source.c_str(), link, sizeof link - 1);
            if (length > 0)
                ::symlink(link, target.c_str());
            continue;
        }
        const bool made = type == DT_DIR ? ::mkdir(target.c_str(), 0700) == 0
                                         : ::close(::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) == 0;
        // An entry that went away meanwhile, or one this user may not bind, is left out.
        if (made)
            ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    }
    ::close(old);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    User user;
    const bool throughSudo = argc > 2 && std::string(argv[1]) == "--as-user";
    if (throughSudo) {
        if (!ParseUser(argv[2], user))
            return Usage();
        next = 3;
    }
    if (!EnterOwnNamespaces()) {
        if (!throughSudo && ::getuid() != 0 && errno == EPERM)
            return RunThroughSudo(argv);
        return Fail("cannot enter a mount namespace of its own");
    }
    // Nothing mounted from here on reaches the machine's own namespace.
    if (!MakeMountsPrivate())
        return Fail("cannot make the mounts private");
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string option = argv[next];
        if (option == "--tmp") {
            if (!MountOwnTmp())
                return Fail("cannot give /tmp a lock folder of its own");
        } else if (option == "--read-only" && next + 1 < argc) {
            if (!MountReadOnly(argv[++next]))
                return Fail("cannot mount read-only: ", argv[next]);
        } else {
            return Usage();
        }
    }
    if (next >= argc)
        return Usage();
    if (throughSudo && !BecomeUser(user))
        return Fail("cannot go back to the user's own ids");
    ::execv(argv[next], argv + next);
    return Fail("cannot run ", argv[next]);
}
