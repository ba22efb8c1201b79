#pragma once

#include <functional>

namespace quorvane {

// Wakes the calling thread out of DB-Library's wait for the server, so that
// it looks at a cancel at once instead of at the end of its one-second
// time-out (WaiterWakePosix.cpp, WaiterWakeWindows.cpp). Empty where the
// platform has no such wake: the time-out still notices the cancel.
std::function<void()> wakeForThisThread();

} // namespace quorvane
