#pragma once

#include <atomic>
#include <chrono>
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
// There are two cancels. The ordinary one (requestCancel, the user's) may
// find the server's answer already on its way: a login or a listing then
// gives that answer a moment to arrive before acting (see WatchedWait), so
// that what is reported is what the server did. The one for work whose
// answer nobody waits for any more (abandon: the window is closing) acts at
// once, whatever the work.
//
// A monitor made with Cancel::Never (the unattended run's) is never
// cancelled, so its work waits for the server without looking up: no
// periodic checks, only the connection's own time-out.
class WorkMonitor {
public:
    using Clock = std::chrono::steady_clock;

    enum class Cancel { Possible, Never };

    explicit WorkMonitor(Cancel cancel = Cancel::Possible) noexcept : cancellable_(cancel == Cancel::Possible) {}
    WorkMonitor(const WorkMonitor&) = delete;
    WorkMonitor& operator=(const WorkMonitor&) = delete;

    // Called with the percent the server reports done (0 to 100), in the
    // order the server sends them. Empty: nobody listens.
    std::function<void(int percent)> progress;

    // Both safe from any thread, also while the work waits inside the
    // library; both ignored by a monitor that is never cancelled. Asking
    // again changes nothing but that an abandon overrides a grace.
    void requestCancel() noexcept { request(false); }
    void abandon() noexcept { request(true); }

    bool cancelRequested() const noexcept { return cancelRequested_.load(std::memory_order_acquire); }
    // Whether the cancel asked for is one to act on at once.
    bool abandoned() const noexcept { return abandoned_.load(std::memory_order_acquire); }
    // When the first cancel was asked for; only meaningful once
    // cancelRequested().
    Clock::time_point cancelRequestedAt() const noexcept
    {
        return Clock::time_point(Clock::duration(requestedAt_.load(std::memory_order_acquire)));
    }
    bool cancellable() const noexcept { return cancellable_; }

    // For the work: passes a percent on to `progress`, if set.
    void reportProgress(int percent) const
    {
        if (progress)
            progress(percent);
    }

private:
    void request(bool abandon) noexcept
    {
        if (!cancellable_)
            return;
        // The first request's moment is kept: asking again does not move
        // the end of the grace.
        Clock::rep unset = 0;
        requestedAt_.compare_exchange_strong(unset, Clock::now().time_since_epoch().count(), std::memory_order_acq_rel);
        if (abandon)
            abandoned_.store(true, std::memory_order_release);
        cancelRequested_.store(true, std::memory_order_release);
    }

    const bool cancellable_;
    std::atomic<Clock::rep> requestedAt_{0};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> cancelRequested_{false};
};

} // namespace quorvane
