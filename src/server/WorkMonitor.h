#pragma once

#include <atomic>
#include <functional>

namespace quorvane {

// What passes between one piece of server work (a login, a listing, a
// backup) and whoever watches it from another thread. Every piece of work
// has one: the watcher may ask for a cancel at any time, which the work
// notices while it waits for the server, at the server's next report or
// after at most a second of silence, and acts on (see ServerConnection).
// The work reports the server's progress through `progress`, on the thread
// doing the work: a watcher on another thread hands the value on to its own
// (for a window, a queued signal). One monitor serves one piece of work.
//
// A monitor made with Cancel::Never (the unattended run's) is never
// cancelled, so its work waits for the server without looking up: no
// periodic checks, only the connection's own time-out.
class WorkMonitor {
public:
    enum class Cancel { Possible, Never };

    explicit WorkMonitor(Cancel cancel = Cancel::Possible) noexcept : cancellable_(cancel == Cancel::Possible) {}
    WorkMonitor(const WorkMonitor&) = delete;
    WorkMonitor& operator=(const WorkMonitor&) = delete;

    // Called with the percent the server reports done (0 to 100), in the
    // order the server sends them. Empty: nobody listens.
    std::function<void(int percent)> progress;

    // Safe from any thread, also while the work waits inside the library.
    // Ignored by a monitor that is never cancelled.
    void requestCancel() noexcept
    {
        if (cancellable_)
            cancelRequested_.store(true, std::memory_order_release);
    }
    bool cancelRequested() const noexcept { return cancelRequested_.load(std::memory_order_acquire); }
    bool cancellable() const noexcept { return cancellable_; }

    // For the work: passes a percent on to `progress`, if set.
    void reportProgress(int percent) const
    {
        if (progress)
            progress(percent);
    }

private:
    const bool cancellable_;
    std::atomic<bool> cancelRequested_{false};
};

} // namespace quorvane
