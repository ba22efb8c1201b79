#pragma once

#include <string>
#include <vector>

namespace quorvane::cli {

// A command line as this system's shell takes it, to be read and pasted:
// on Linux each word that needs it in single quotes (a quote inside as
// '\''), on Windows as Task Scheduler's Command and Arguments read (see
// windowsArguments). ShownCommandLinePosix.cpp, ShownCommandLineWindows.cpp.
std::string shownCommandLine(const std::vector<std::string>& words);

} // namespace quorvane::cli
