#include "startup/CommandLine.h"

namespace quorvane {

// The shell has split the words already, and they are the bytes the user typed.
std::vector<std::string> programArguments(int argc, char** argv) { return argumentsFromArgv(argc, argv); }

std::vector<std::string> toolArguments(int argc, char** argv) { return argumentsFromArgv(argc, argv); }

} // namespace quorvane
