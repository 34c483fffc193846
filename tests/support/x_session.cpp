/*
 * Starts Xvfb and then a window manager as child processes, and waits for a sign of life from
 * each. The server must come first: the display number it writes into a pipe becomes the window
 * manager's DISPLAY and the address of the short connection that watches for the manager's mark. A
 * pid stays at -1 while there is no process to stop, so the constructor's failure path and the
 * destructor can both hand the two pids to Stop.
 */
#include "x_session.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each of the two waits has this limit to itself, so a slow start can take up to 60 seconds before
// it fails.
constexpr int kStartLimitMs = 30000;

[[noreturn]] void Fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// Starts a program with the given extra environment variable; the child keeps only the
// file descriptors that are not close-on-exec.
pid_t Spawn(const QStringList& command, const QByteArray& display)
{
    // `argv` only points into these byte arrays, so they must stay alive and unchanged until the
    // exec. execvp finds the end of the list by its null pointer.
    std::vector<QByteArray> arguments;
    for (const QString& argument : command)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // A test killed at its time limit takes its X server and window manager with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (!display.isEmpty())
            ::setenv("DISPLAY", display.constData(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (child < 0)
        Fail(QStringLiteral("cannot start %1").arg(command.first()));
    return child;
}

// The guard matters: kill(-1) would signal every process the user may signal. The wait reaps the
// child, and blocks until it has ended.
void Stop(pid_t child)
{
    if (child <= 0)
        return;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

// A true answer has also reaped the child: its pid is free for reuse and must not be given to Stop
// afterwards.
bool HasExited(pid_t child)
{
    return ::waitpid(child, nullptr, WNOHANG) == child;
}

}  // namespace

XSession::XSession(const QStringList& windowManager, const QString& screen)
{
    // The destructor does not run for an object whose constructor threw, so children already
    // started are stopped here.
    try {
        StartServer(screen);
        StartWindowManager(windowManager);
    } catch (...) {
        Stop(windowManager_);
        Stop(server_);
        throw;
    }
}

XSession::~XSession()
{
    // The window manager is a client of the server, so it goes first, while its display still
    // exists.
    Stop(windowManager_);
    Stop(server_);
}

// Xvfb picks a free display itself and writes its number to the descriptor it is given:
// suites that run at once never race for one.
void XSession::StartServer(const QString& screen)
{
    int displayPipe[2];
    // Both ends start close-on-exec, then the write end alone is opened to Xvfb. The test has
    // closed its own copy by the time it reads, so a server that dies ends the pipe and the loop
    // below at once.
    if (::pipe2(displayPipe, O_CLOEXEC) != 0)
        Fail(QStringLiteral("no pipe for Xvfb"));
    ::fcntl(displayPipe[1], F_SETFD, 0);
    server_ =
        Spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(displayPipe[1]),
               QStringLiteral("-screen"), QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")},
              {});
    ::close(displayPipe[1]);
    QByteArray number;
    const QDeadlineTimer deadline(kStartLimitMs);
    pollfd reader{displayPipe[0], POLLIN, 0};
    char byte = 0;
    while (!number.endsWith('\n') && ::poll(&reader, 1, static_cast<int>(deadline.remainingTime())) > 0 &&
           ::read(displayPipe[0], &byte, 1) == 1)
        number.append(byte);
    ::close(displayPipe[0]);
    if (!number.endsWith('\n'))
        Fail(QStringLiteral("Xvfb gave no display"));
    // For example, "7\n" becomes ":7".
    display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

void XSession::StartWindowManager(const QStringList& command)
{
    windowManager_ = Spawn(command, display_.toLocal8Bit());
    WaitForWindowManager();
}

// A window manager says it runs by naming its check window on the root window (EWMH).
void XSession::WaitForWindowManager()
{
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display_.toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        Fail(QStringLiteral("cannot reach %1").arg(display_));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Events are asked for before the first check, so a mark set between a check and the poll
    // still wakes the loop.
    xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &events);
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(), xcb_intern_atom(connection.get(), 0, std::strlen(name), name), nullptr),
        &std::free);
    // One window id is 4 bytes; an absent property has length 0.
    const auto running = [&] {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection.get(),
                                   xcb_get_property(connection.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        return reply && xcb_get_property_value_length(reply.get()) == 4;
    };
    const QDeadlineTimer deadline(kStartLimitMs);
    pollfd events_ready{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
    while (!running()) {
        if (HasExited(windowManager_)) {
            // HasExited has reaped it, so the constructor's Stop must find nothing to signal.
            windowManager_ = -1;
            Fail(QStringLiteral("the window manager ended at its start"));
        }
        if (deadline.hasExpired())
            Fail(QStringLiteral("the window manager did not start"));
        // Woken by the next property change on the root window.
        ::poll(&events_ready, 1, static_cast<int>(deadline.remainingTime()));
        // Unread events would keep the socket readable and make the next poll return immediately.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get()))
            std::free(event);
    }
}
