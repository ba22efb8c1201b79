#pragma once

#include <chrono>

namespace quorvane {

class WorkMonitor;

// A wait for the server that a WorkMonitor watches, on the thread that waits.
//
// DB-Library tells of a wait only through its process-wide error handler:
// each time the connection's time-out passes without an answer it asks that
// handler (SYBETIME) whether to wait on, to send the server an attention,
// or to give up. The handler has no way to name its caller's state, and
// during a login there is no connection yet to carry it; but it runs on the
// thread that called the library. So a watched wait registers itself for
// its thread while it lives, and the handler (ReportQueues) asks it. The
// caller makes the time-out short (one second) so that a cancel is noticed
// promptly, and the answer keeps the caller's own limit.
class WatchedWait {
public:
    // What a cancel does: a login or set-up statement is given up (the
    // library closes the socket); a statement the server is running gets an
    // attention, and the wait goes on until the server has stopped.
    enum class OnCancel { GiveUp, SendAttention };

    // `limitSeconds`: how long to wait at most for an answer, 0 without limit.
    WatchedWait(WorkMonitor& monitor, int limitSeconds, OnCancel onCancel) noexcept;
    ~WatchedWait();
    WatchedWait(const WatchedWait&) = delete;
    WatchedWait& operator=(const WatchedWait&) = delete;

    // The wait registered for the calling thread, or null.
    static WatchedWait* onThisThread() noexcept;

    // The error handler's answer to a time-out (INT_CONTINUE, INT_TIMEOUT or
    // INT_CANCEL).
    int answerTimeOut() noexcept;
    // The server's progress report, passed on to the monitor.
    void reportProgress(int percent) noexcept;
    // Every error the library reports during the wait, for the one below.
    void noteError(int number, int osNumber) noexcept;
    // Whether the login that just failed should be tried again: the one-second
    // login time-out also bounds the TCP connection, which the library waits
    // for without asking the error handler, so a server slow to accept is
    // given further attempts up to the caller's limit, each after a look at
    // the monitor.
    bool connectAgain() noexcept;
    // Whether a cancel was asked for and not yet acted on: the connection's
    // interrupt check (dbsetinterrupt) answers with this.
    bool cancelToActOn() const noexcept;
    // Whether a cancel was acted on: the attention sent, or the wait given up.
    bool cancelled() const noexcept { return cancelled_; }

private:
    using Clock = std::chrono::steady_clock;

    WorkMonitor& monitor_;
    const int limitSeconds_;
    const OnCancel onCancel_;
    const Clock::time_point started_;
    Clock::time_point attentionSent_{};
    bool cancelled_ = false;
    bool connectTimedOut_ = false;
    WatchedWait* outer_;
};

} // namespace quorvane
