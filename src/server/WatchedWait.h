#pragma once

#include <chrono>
#include <vector>

// DB-Library's connection handle, as sybdb.h declares it.
struct tds_dblib_dbprocess;
typedef struct tds_dblib_dbprocess DBPROCESS;

namespace quorvane {

class WorkMonitor;

// A wait for the server, watched by the WorkMonitor of the work that waits,
// on the thread that waits. Every wait of a connection is one of these.
//
// DB-Library tells of a wait only through its process-wide handlers: each
// time the connection's time-out passes without an answer it asks the error
// handler (SYBETIME) whether to wait on, to send the server an attention, or
// to give up, and each message the server sends goes to the message handler.
// The handlers have no way to name their caller's state, and during a login
// there is no connection yet to carry it; but they run on the thread that
// called the library. So a wait registers itself for its thread while it
// lives, and the handlers (ReportQueues) ask it.
//
// A cancel is noticed on that thread, without reaching into it from outside:
// at each message the server sends (a backup's progress reports) and, while
// the server is silent, when the library asks once a second (the caller
// makes the time-out one second and installs an interrupt check for a
// monitor that can be cancelled). A monitor that is never cancelled leaves
// the connection's own time-out and wait as they are.
//
// A cancel the user asks for may come after the server has already answered,
// its answer still on the way over a slow link. A backup's outcome survives
// the attention (its completion message comes first), but a listing's rows
// are dropped once an attention is out and a login given up closes the
// socket: what the server did would be lost, and the work reported cancelled
// when it was not. So a wait made with Grace::ForAnswerOnItsWay acts on such a
// cancel only once the answer has had a few seconds to arrive (counted from
// the cancel, or from the wait's start when the cancel came before it); an
// answer that arrives meanwhile is the work's outcome, as if no cancel had
// come. A monitor abandoned (nobody waits for the answer) is acted on at once,
// and a server that does not acknowledge its attention by the next look (a
// second) is given up: the connection is closed rather than waited for.
class WatchedWait {
public:
    // What a cancel does: a login or set-up statement is given up (the
    // library closes the socket); a statement the server is running gets an
    // attention, and the wait goes on until the server has acknowledged it.
    enum class OnCancel { GiveUp, SendAttention };
    // Whether a user's cancel first waits for an answer already on its way
    // (see above): for the waits whose answer only the answer itself tells.
    enum class Grace { ForAnswerOnItsWay, None };
    // What follows a login that failed.
    enum class AfterFailedLogin {
        Cancelled, // given up on a cancel
        TryAgain, // the server did not accept the connection in time
        Fail, // the failure is the login's outcome: its reports say why
    };

    // `connection`: the one waited on, null during a login. `limitSeconds`:
    // how long to wait at most for an answer, 0 without limit.
    WatchedWait(WorkMonitor& monitor, DBPROCESS* connection, int limitSeconds, OnCancel onCancel, Grace grace) noexcept;
    ~WatchedWait();
    WatchedWait(const WatchedWait&) = delete;
    WatchedWait& operator=(const WatchedWait&) = delete;

    // The wait registered for the calling thread, or null.
    static WatchedWait* onThisThread() noexcept;

    // The error handler's answer to a time-out (INT_CONTINUE, INT_TIMEOUT or
    // INT_CANCEL).
    int answerTimeOut() noexcept;
    // A message the server sent on `connection` (progress reports included):
    // kept for serverReported, and the moment to act on a cancel asked for
    // meanwhile, so that a server reporting more often than once a second
    // is not left running.
    void noteServerMessage(DBPROCESS* connection, int number) noexcept;
    // The server's progress report, passed on to the monitor.
    void reportProgress(int percent) noexcept;
    // Every error the library reports during the wait, for the one below.
    void noteError(int number, int osNumber) noexcept;
    // What follows the login that just failed. The one-second login time-out
    // of a watched login also bounds the TCP connection, which the library
    // waits for without asking the error handler, so a server slow to accept
    // is given further attempts up to the caller's limit, each after a look
    // at the monitor. A server that has not accepted the connection has no
    // answer on its way: a cancel then ends the login without a grace.
    AfterFailedLogin afterFailedLogin() noexcept;
    // Whether a cancel was asked for, is due (its grace over, if any) and was
    // not yet acted on: the connection's interrupt check (dbsetinterrupt)
    // answers with this.
    bool cancelToActOn() const noexcept;
    // Whether a cancel was acted on: the attention sent, or the wait given up.
    bool cancelled() const noexcept { return cancelled_; }
    // Whether the server sent message `number` on the watched connection
    // during the wait: what it reported before acknowledging an attention
    // tells a statement it finished from one it stopped.
    bool serverReported(int number) const noexcept;

private:
    using Clock = std::chrono::steady_clock;

    // Whether a cancel asked for is due at `now`: at once, or once its grace
    // has passed.
    bool graceOver(Clock::time_point now) const noexcept;

    WorkMonitor& monitor_;
    DBPROCESS* const connection_;
    const int limitSeconds_;
    const OnCancel onCancel_;
    const Grace grace_;
    const Clock::time_point started_;
    Clock::time_point attentionSent_{};
    bool cancelled_ = false;
    bool connectTimedOut_ = false;
    std::vector<int> messages_;
    WatchedWait* outer_;
};

} // namespace quorvane
