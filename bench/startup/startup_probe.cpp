// Times a program from its start to the first painting of its window, from outside the
// program: it listens on the X server for top-level windows being mapped, starts the
// program, and once the window of the given title and size is mapped (itself, or in the
// frame of a window manager) reads back the pixels of one area of it until they show
// bold dark text on white. Then it ends the
// program and waits for it, so that the next run finds no copy still holding its lock.
//
//   quintavo_startup_probe --title TEXT --size WxH --area X,Y,W,H [--timeout SECONDS]
//                          -- PROGRAM [ARGUMENTS...]
//
// Prints one line of milliseconds since the program was started, and the program's peak
// resident memory in kilobytes when its window was painted:
//   first_map_ms=... window_map_ms=... painted_ms=... peak_rss_kb=...
// first_map is the first top-level window of any kind (a splash, say); under a window
// manager the maps are those of the frames. The exit status is 0 when the window was
// painted, 1 when the program failed or the time ran out first, 2 for a usage or X server
// problem, and 3 when the program ended at once with status 0 and no window: the way
// Quintavo leaves when a copy of it runs already for the same user.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kDefaultTimeoutSeconds = 60.0;
constexpr int kEventWaitMilliseconds = 5;
constexpr long kPixelPollNanoseconds = 250'000;
constexpr int kWhiteLevel = 240;
constexpr int kDarkLevel = 96;
constexpr int kLeastDarkPixels = 12;

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Options {
    std::string title;
    int width = 0;
    int height = 0;
    Area area;
    double timeoutSeconds = kDefaultTimeoutSeconds;
    std::vector<char*> command;
};

struct Times {
    std::optional<double> firstMap;
    std::optional<double> windowMap;
    std::optional<double> painted;
    // The program's peak resident memory when its page is painted, in kilobytes.
    std::optional<long> peakRssKb;
};

std::optional<long> PeakRssKb(pid_t process)
{
    const std::string path = "/proc/" + std::to_string(process) + "/status";
    FILE* status = std::fopen(path.c_str(), "r");
    if (!status)
        return std::nullopt;
    std::optional<long> peak;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return peak;
}

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int Usage()
{
    std::fputs("usage: quintavo_startup_probe --title TEXT --size WxH --area X,Y,W,H [--timeout SECONDS]"
               " -- PROGRAM [ARGUMENTS...]\n",
               stderr);
    return 2;
}

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    bool haveSize = false;
    bool haveArea = false;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (index + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++index];
        if (argument == "--title") {
            options.title = value;
        } else if (argument == "--size") {
            haveSize = std::sscanf(value, "%dx%d", &options.width, &options.height) == 2;
        } else if (argument == "--area") {
            Area& area = options.area;
            haveArea = std::sscanf(value, "%d,%d,%d,%d", &area.x, &area.y, &area.width, &area.height) == 4 && area.width > 0 &&
                       area.height > 0;
        } else if (argument == "--timeout") {
            options.timeoutSeconds = std::atof(value);
        } else {
            return std::nullopt;
        }
    }
    for (; index < argc; ++index)
        options.command.push_back(argv[index]);
    options.command.push_back(nullptr);
    if (options.title.empty() || !haveSize || !haveArea || options.command.size() < 2 || options.timeoutSeconds <= 0)
        return std::nullopt;
    return options;
}

// The window's title as the window manager would read it: the UTF-8 name when there is
// one, else the classic name, whatever its encoding type.
std::string TitleOf(Display* display, Window window)
{
    const Atom names[] = {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME};
    for (Atom name : names) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                                              &remaining, &data);
        std::string title;
        if (status == Success && data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        if (!title.empty())
            return title;
    }
    return {};
}

bool IsTheWindow(Display* display, Window window, const Options& options)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    return attributes.width == options.width && attributes.height == options.height &&
           TitleOf(display, window) == options.title;
}

int Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return static_cast<int>(value * 255 / top);
}

// The area shows text when it is mostly white, as a card's face is, and holds a few
// dark pixels, as bold black letters do. An unpainted window shows the black root
// (the server runs with -br) or nothing at all, neither of which passes.
bool ShowsText(Display* display, Window window, const Area& area)
{
    XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    int white = 0;
    int dark = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int red = Channel(pixel, image->red_mask);
            const int green = Channel(pixel, image->green_mask);
            const int blue = Channel(pixel, image->blue_mask);
            if (red >= kWhiteLevel && green >= kWhiteLevel && blue >= kWhiteLevel)
                ++white;
            else if (red <= kDarkLevel && green <= kDarkLevel && blue <= kDarkLevel)
                ++dark;
        }
    }
    XDestroyImage(image);
    return white * 2 >= area.width * area.height && dark >= kLeastDarkPixels;
}

// A window being made (or the program ending) must not stop the probe with Xlib's
// default handler, which exits.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

pid_t Start(std::vector<char*>& command)
{
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command.data());
        std::fprintf(stderr, "quintavo_startup_probe: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    return child;
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    for (int tries = 0; tries < 500; ++tries) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(10'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The program's window, found in what was mapped on the root: the window itself, or,
// under a window manager, inside the frame the manager put it in.
Window FindTheWindow(Display* display, Window mapped, const Options& options, int depth = 0)
{
    constexpr int kFrameDepth = 3;
    if (IsTheWindow(display, mapped, options))
        return mapped;
    if (depth == kFrameDepth)
        return None;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, mapped, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int index = 0; index < count && found == None; ++index)
        found = FindTheWindow(display, children[index], options, depth + 1);
    if (children)
        XFree(children);
    return found;
}

// Top-level windows are the root's children: the program's own without a window manager,
// the manager's frames with one. Either way the map is the moment the window shows.
void NoteMaps(Display* display, const Options& options, double start, Times& times, Window& target)
{
    const Window root = DefaultRootWindow(display);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect)
            continue;
        const double at = Now() - start;
        if (!times.firstMap)
            times.firstMap = at;
        if (target == None)
            target = FindTheWindow(display, event.xmap.window, options);
        if (target != None && !times.windowMap)
            times.windowMap = at;
    }
}

void WaitForEvents(Display* display)
{
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, kEventWaitMilliseconds);
}

void PrintTimes(const Times& times)
{
    std::printf("first_map_ms=%.3f window_map_ms=%.3f painted_ms=%.3f peak_rss_kb=%ld\n", times.firstMap.value_or(-1),
                times.windowMap.value_or(-1), times.painted.value_or(-1), times.peakRssKb.value_or(-1));
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<Options> options = ParseOptions(argc, argv);
    if (!options)
        return Usage();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("quintavo_startup_probe: cannot open the X server named by DISPLAY\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreXErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    Times times;
    Window target = None;
    const double start = Now();
    const pid_t child = Start(options->command);
    if (child < 0) {
        std::perror("quintavo_startup_probe: fork");
        return 2;
    }

    const char* failure = nullptr;
    bool anotherCopyRuns = false;
    while (!times.painted) {
        NoteMaps(display, *options, start, times, target);
        if (target != None && ShowsText(display, target, options->area)) {
            times.painted = Now() - start;
            times.peakRssKb = PeakRssKb(child);
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            anotherCopyRuns = !times.firstMap && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            failure = anotherCopyRuns ? "the program ended at once: another copy runs"
                                      : "the program ended before its window was painted";
            break;
        }
        if (Now() - start > options->timeoutSeconds * 1e3) {
            failure = "the time ran out before the window was painted";
            Stop(child);
            break;
        }
        if (target == None) {
            WaitForEvents(display);
        } else {
            const timespec pause{0, kPixelPollNanoseconds};
            nanosleep(&pause, nullptr);
        }
    }
    if (!failure)
        Stop(child);
    XCloseDisplay(display);
    PrintTimes(times);
    if (failure) {
        std::fprintf(stderr, "quintavo_startup_probe: %s\n", failure);
        return anotherCopyRuns ? 3 : 1;
    }
    return 0;
}
