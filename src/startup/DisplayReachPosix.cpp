#include "startup/DisplayReach.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quorvane {

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::optional<std::string> DisplayReach::problem()
{
    if (!variable("QT_QPA_PLATFORM").empty())
        return std::nullopt;
    const std::string x = variable("DISPLAY");
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty())
        return explanation("no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
    if (!x.empty() && xDisplayAnswers(x))
        return std::nullopt;
    if (!wayland.empty() && waylandDisplayAnswers(wayland))
        return std::nullopt;
    return explanation(!x.empty() ? "the display \"" + x + "\" cannot be opened"
                                  : "the Wayland display \"" + wayland + "\" cannot be reached");
}

bool DisplayReach::xDisplayAnswers(const std::string& display)
{
    // Through the same X client library the windows use, loaded only here, so
    // that address forms and authorisation are read exactly as Qt will. It
    // stays loaded: the windows load it next, and find it there rather than
    // map it again. Lazily, as they would: only the functions called here
    // are looked up now.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return true; // cannot ask: let the windows try
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(display.c_str(), nullptr);
        answers = hasError(connection) == 0;
        disconnect(connection); // also frees a failed connection
    }
    return answers;
}

bool DisplayReach::waylandDisplayAnswers(const std::string& display)
{
    std::string path = display;
    if (path.front() != '/') {
        const std::string runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + display;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

std::string DisplayReach::explanation(const std::string& why)
{
    return "quorvane: the window needs a graphical session, but " + why +
           ".\n"
           "To back up without a window: quorvane DESCRIPTION DATABASE FILE\n"
           "To keep the saved connections: quorvane-list (quorvane-list --help tells how).\n";
}

} // namespace quorvane
