#include "MappedWindowClock.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace quorvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

int startProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// Ends the program and returns the processor time it used, in ms.
double endProgram(int pid)
{
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

MappedWindowClock::MappedWindowClock() : x_(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(x_))
        throw std::runtime_error("cannot open the display $DISPLAY");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(x_, xcb_change_window_attributes_checked(x_, screen->root, XCB_CW_EVENT_MASK, &mask));
}

MappedWindowClock::~MappedWindowClock() { xcb_disconnect(x_); }

MappedWindowClock::Start MappedWindowClock::timeToFirstMap(const std::vector<std::string>& argv, int timeoutMs)
{
    discardPendingEvents();
    const Clock::time_point start = Clock::now();
    const int pid = startProgram(argv);
    const uint32_t mapped = waitForTopLevelMap(pid, timeoutMs);
    const Clock::time_point end = Clock::now();
    const double cpuMs = endProgram(pid);
    if (!mapped)
        throw std::runtime_error(argv[0] + " mapped no window");
    waitForDestroyed(mapped, timeoutMs);
    return {std::chrono::duration<double, std::milli>(end - start).count(), cpuMs};
}

uint32_t MappedWindowClock::waitForTopLevelMap(int pid, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd watch{xcb_get_file_descriptor(x_), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(x_), &std::free}) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            // Menus and tool tips bypass the window manager; the main window does not.
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            if (!map->override_redirect)
                return map->window;
        }
        if (xcb_connection_has_error(x_))
            throw std::runtime_error("lost the display");
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            throw std::runtime_error("the program ended before it mapped a window");
        poll(&watch, 1, 5);
    }
    return 0;
}

void MappedWindowClock::waitForDestroyed(uint32_t window, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd watch{xcb_get_file_descriptor(x_), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(x_), &std::free})
            if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == window)
                return;
        if (xcb_connection_has_error(x_))
            throw std::runtime_error("lost the display");
        poll(&watch, 1, 5);
    }
    throw std::runtime_error("the X server kept the ended program's window");
}

void MappedWindowClock::discardPendingEvents()
{
    // A round trip: every event the server sent before it is now queued here.
    free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_))
        free(event);
}

} // namespace quorvane::bench
