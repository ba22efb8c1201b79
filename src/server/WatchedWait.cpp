#include "server/WatchedWait.h"

#include "server/WorkMonitor.h"

#include <sybdb.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quorvane {

namespace {

// The wait each thread is in: DB-Library's handlers are called on the thread
// that called the library, with nothing of the caller's but the connection
// (none yet while logging in), so this is how they find it.
thread_local WatchedWait* current = nullptr;

// How long a server may take to acknowledge an attention before the
// connection is given up (closed, to be replaced by the next work): a server
// that answers at all answers at once, having only to stop.
constexpr std::chrono::seconds kAttentionPatience{10};

// How long a user's cancel of a login or a listing waits for an answer the
// server may already have sent: long enough for one crossing of a slow link
// (a second or two between continents, over a saturated VPN), short enough
// that a server which really is stuck is given up on while the user still
// looks at the notice. Checked once a second, so the cancel acts within a
// second after this.
constexpr std::chrono::seconds kAnswerGrace{3};

} // namespace

WatchedWait::WatchedWait(WorkMonitor& monitor, DBPROCESS* connection, int limitSeconds, OnCancel onCancel,
                         Grace grace) noexcept
    : monitor_(monitor), connection_(connection), limitSeconds_(limitSeconds), onCancel_(onCancel), grace_(grace),
      started_(Clock::now()), outer_(current)
{
    current = this;
}

WatchedWait::~WatchedWait() { current = outer_; }

WatchedWait* WatchedWait::onThisThread() noexcept { return current; }

bool WatchedWait::graceOver(Clock::time_point now) const noexcept
{
    if (grace_ == Grace::None || monitor_.abandoned())
        return true;
    // A cancel asked for before this wait began (during the login a set-up
    // statement follows) gives this wait's answer its own grace.
    return now - std::max(monitor_.cancelRequestedAt(), started_) >= kAnswerGrace;
}

bool WatchedWait::cancelToActOn() const noexcept
{
    return !cancelled_ && monitor_.cancelRequested() && graceOver(Clock::now());
}

int WatchedWait::answerTimeOut() noexcept
{
    const Clock::time_point now = Clock::now();
    if (cancelled_) {
        // The attention went out; the server's acknowledgement is awaited,
        // except by work nobody waits for (a window closing, a history read
        // giving way): a server that has not acknowledged by this look is
        // given up at once.
        if (monitor_.abandoned())
            return INT_CANCEL;
        return now - attentionSent_ < kAttentionPatience ? INT_CONTINUE : INT_CANCEL;
    }
    if (cancelToActOn()) {
        cancelled_ = true;
        if (onCancel_ == OnCancel::GiveUp)
            return INT_CANCEL;
        attentionSent_ = now;
        return INT_TIMEOUT;
    }
    // Without cancels the library's time-out is the connection's own, so
    // the first one to pass is the limit.
    if (!monitor_.cancellable())
        return limitSeconds_ > 0 ? INT_CANCEL : INT_CONTINUE;
    if (limitSeconds_ > 0 && now - started_ >= std::chrono::seconds(limitSeconds_))
        return INT_CANCEL;
    return INT_CONTINUE;
}

void WatchedWait::noteServerMessage(DBPROCESS* connection, int number) noexcept
{
    if (connection == nullptr || connection != connection_)
        return;
    // A handler that cannot keep the number loses only that evidence.
    try {
        messages_.push_back(number);
    } catch (...) {
    }
    if (onCancel_ != OnCancel::SendAttention || !cancelToActOn())
        return;
    // The library's own cancel, from inside its reading: it marks the
    // statement cancelled and sends the attention as soon as it next waits
    // for the server, then reads on to the acknowledgement.
    cancelled_ = true;
    attentionSent_ = Clock::now();
    dbcancel(connection);
}

bool WatchedWait::serverReported(int number) const noexcept
{
    return std::find(messages_.begin(), messages_.end(), number) != messages_.end();
}

void WatchedWait::noteError(int number, int osNumber) noexcept
{
    if (number == SYBECONN && osNumber == ETIMEDOUT)
        connectTimedOut_ = true;
}

WatchedWait::AfterFailedLogin WatchedWait::afterFailedLogin() noexcept
{
    const bool timedOut = std::exchange(connectTimedOut_, false);
    // A window closing waits for no outcome, not even a failure.
    if (cancelled_ || (monitor_.cancelRequested() && (timedOut || monitor_.abandoned())))
        return AfterFailedLogin::Cancelled;
    if (!timedOut || !monitor_.cancellable())
        return AfterFailedLogin::Fail;
    if (limitSeconds_ > 0 && Clock::now() - started_ >= std::chrono::seconds(limitSeconds_))
        return AfterFailedLogin::Fail;
    return AfterFailedLogin::TryAgain;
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
