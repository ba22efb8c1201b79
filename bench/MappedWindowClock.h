#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace quorvane::bench {

// Times a program from just before it is started to the moment the X server
// maps its first top-level window, as seen by a client of the same server
// watching the root window. Then ends the program, and returns once the
// server has destroyed that window: the server's cleaning up after one
// program would otherwise be paid by the start of the next, and in
// alternated runs always by the same one.
class MappedWindowClock {
public:
    // Connects to $DISPLAY.
    MappedWindowClock();
    ~MappedWindowClock();
    MappedWindowClock(const MappedWindowClock&) = delete;
    MappedWindowClock& operator=(const MappedWindowClock&) = delete;

    struct Start {
        double wallMs; // from just before the start to the first map
        double cpuMs; // the program's processor time (user + system) until it was ended right after
    };

    // Throws when the program ends first or maps nothing within `timeoutMs`.
    Start timeToFirstMap(const std::vector<std::string>& argv, int timeoutMs);

private:
    // The window mapped, or none (0) within `timeoutMs`.
    uint32_t waitForTopLevelMap(int pid, int timeoutMs);
    void waitForDestroyed(uint32_t window, int timeoutMs);
    void discardPendingEvents();

    xcb_connection_t* x_;
};

} // namespace quorvane::bench
