#include "server/WaiterWake.h"

namespace quorvane {

// FreeTDS waits on its socket with a poll no other thread can interrupt on
// Windows; the one-second time-out is the wake.
std::function<void()> wakeForThisThread() { return {}; }

} // namespace quorvane
