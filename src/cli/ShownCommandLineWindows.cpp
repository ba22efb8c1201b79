#include "cli/ShownCommandLine.h"

#include "jobs/WindowsArguments.h"

namespace quorvane::cli {

std::string shownCommandLine(const std::vector<std::string>& words)
{
    if (words.empty())
        return {};
    const std::string program = "\"" + words.front() + "\"";
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    return arguments.empty() ? program : program + " " + windowsArguments(arguments);
}

} // namespace quorvane::cli
