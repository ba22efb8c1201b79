#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace quorvane {

// What passes between one piece of server work (a login, a listing, a
// backup) and whoever watches it from another thread. The watcher may ask
// for a cancel at any time; the work notices it while it waits for the
// server and stops (see ServerConnection). The work reports the server's
// progress through `progress`, on the thread doing the work: a watcher on
// another thread hands the value on to its own (for a window, a queued
// signal). One monitor serves one piece of work.
class WorkMonitor {
public:
    // Called with the percent the server reports done (0 to 100), in the
    // order the server sends them. Empty: nobody listens.
    std::function<void(int percent)> progress;

    // Safe from any thread, also while the work waits inside the library:
    // that wait is woken to notice it at once (see WatchedWait).
    void requestCancel() noexcept
    {
        cancelRequested_.store(true, std::memory_order_release);
        const std::lock_guard<std::mutex> lock(wakeMutex_);
        if (wakeWaiter_)
            wakeWaiter_();
    }
    bool cancelRequested() const noexcept { return cancelRequested_.load(std::memory_order_acquire); }

    // For the work: passes a percent on to `progress`, if set.
    void reportProgress(int percent) const
    {
        if (progress)
            progress(percent);
    }

    // For the wait: how to wake it while it lives (empty: nothing to wake).
    void setWaiterWake(std::function<void()> wake) noexcept
    {
        const std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeWaiter_ = std::move(wake);
    }

private:
    std::atomic<bool> cancelRequested_{false};
    std::mutex wakeMutex_;
    std::function<void()> wakeWaiter_;
};

} // namespace quorvane
