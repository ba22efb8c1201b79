#pragma once

#include <string>

namespace quorvane {

// The real folder of the running program's file (symbolic links resolved),
// without a trailing separator; UTF-8. Throws GeneralError when the system
// cannot tell.
std::string executableDirectory();

// The saved-connections table beside the program: executableDirectory()
// joined with "list.srv".
std::string tablePathBesideExecutable();

} // namespace quorvane
