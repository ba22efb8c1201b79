#pragma once

namespace quorvane {

class MainWindow;

// The window talks to the server on its worker thread; the test's thread,
// the window's, runs the event loop until that work has ended and its
// outcome has been shown. False when it is still running after `timeoutMs`.
bool waitForServerWork(const MainWindow& form, int timeoutMs = 30000);

} // namespace quorvane
