#include "server/WatchedWait.h"

#include "server/WaiterWake.h"
#include "server/WorkMonitor.h"

#include <sybdb.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace quorvane {

namespace {

// The wait each thread is in, if watched: DB-Library's handlers are called
// on the thread that called the library, with nothing of the caller's but
// the connection (none yet while logging in), so this is how they find it.
thread_local WatchedWait* current = nullptr;

// How long a server may take to acknowledge an attention before the
// connection is given up (closed, to be replaced by the next work): a server
// that answers at all answers at once, having only to stop.
constexpr std::chrono::seconds kAttentionPatience{10};

} // namespace

WatchedWait::WatchedWait(WorkMonitor& monitor, int limitSeconds, OnCancel onCancel) noexcept
    : monitor_(monitor), limitSeconds_(limitSeconds), onCancel_(onCancel), started_(Clock::now()), outer_(current)
{
    current = this;
    // Only a running statement is woken: its connection carries the check.
    if (onCancel_ == OnCancel::SendAttention) {
        monitor_.setWaiterWake(wakeForThisThread());
    }
}

WatchedWait::~WatchedWait()
{
    if (onCancel_ == OnCancel::SendAttention)
        monitor_.setWaiterWake({});
    current = outer_;
}

bool WatchedWait::cancelToActOn() const noexcept { return !cancelled_ && monitor_.cancelRequested(); }

WatchedWait* WatchedWait::onThisThread() noexcept { return current; }

int WatchedWait::answerTimeOut() noexcept
{
    const Clock::time_point now = Clock::now();
    if (cancelled_) {
        // The attention went out; the server's acknowledgement is awaited.
        return now - attentionSent_ < kAttentionPatience ? INT_CONTINUE : INT_CANCEL;
    }
    if (monitor_.cancelRequested()) {
        cancelled_ = true;
        if (onCancel_ == OnCancel::GiveUp)
            return INT_CANCEL;
        attentionSent_ = now;
        return INT_TIMEOUT;
    }
    if (limitSeconds_ > 0 && now - started_ >= std::chrono::seconds(limitSeconds_))
        return INT_CANCEL;
    return INT_CONTINUE;
}

void WatchedWait::noteError(int number, int osNumber) noexcept
{
    if (number == SYBECONN && osNumber == ETIMEDOUT)
        connectTimedOut_ = true;
}

bool WatchedWait::connectAgain() noexcept
{
    const bool timedOut = std::exchange(connectTimedOut_, false);
    if (!timedOut || cancelled_ || monitor_.cancelRequested())
        return false;
    return limitSeconds_ == 0 || Clock::now() - started_ < std::chrono::seconds(limitSeconds_);
}

void WatchedWait::reportProgress(int percent) noexcept
{
    // The handler that calls this is C: nothing may pass through it. A
    // watcher that cannot take a progress report loses only that report.
    try {
        monitor_.reportProgress(percent);
    } catch (...) {
    }
}

} // namespace quorvane
