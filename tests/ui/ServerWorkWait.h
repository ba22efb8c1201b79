#pragma once

#include <functional>

namespace quorvane {

class MainWindow;

// The window talks to the server on its worker thread; the test's thread,
// the window's, runs the event loop until that work has ended and its
// outcome has been shown. False when it is still running after `timeoutMs`.
bool waitForServerWork(const MainWindow& form, int timeoutMs = 30000);

// Runs the event loop until `condition` holds; false when it still does not
// after `timeoutMs`. For a test to assert on: QtTest's QTRY macros only
// return from the test when they time out, which a gtest test takes for a
// pass.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

} // namespace quorvane
