#include "server/WaiterWake.h"

#include <pthread.h>
#include <signal.h>

namespace quorvane {

namespace {

// The library looks at a wait only when a second passes without a byte from
// the server, and a server that reports progress more often than that would
// keep a cancel waiting until its statement ends. A signal to the waiting
// thread makes the library's poll end early (EINTR), and the library then
// asks the connection's interrupt check (see ServerConnection), which
// answers from the monitor. The handler does nothing: the interruption is
// the message. Installed once, for this one signal of the process's.
int wakeSignal()
{
    static const int signal = [] {
        const int chosen = SIGRTMIN + 3;
        struct sigaction action = {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return signal;
}

} // namespace

std::function<void()> wakeForThisThread()
{
    const int signal = wakeSignal();
    const pthread_t waiter = pthread_self();
    return [waiter, signal] { pthread_kill(waiter, signal); };
}

} // namespace quorvane
