#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvane {

// Another program run to its end, found on PATH by its name and given its
// arguments as they are, with no shell between (ChildProcessPosix.cpp,
// ChildProcessWindows.cpp). Used for the platform's scheduler tools.
class ChildProcess {
public:
    struct Result {
        int status = -1; // its exit status (128 + the signal that ended it)
        std::string out;
        std::string err;
    };

    // Runs `words` (the program first) with nothing on its standard input
    // and what it writes kept; `environment` adds or replaces variables.
    // Throws GeneralError (Unavailable, SchedulerNotStarted) when it cannot
    // be started at all.
    static Result run(const std::vector<std::string>& words,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

    // Runs `words` on this program's own terminal, so that it can ask the
    // user something (schtasks asks for the account's password), and answers
    // its exit status. Throws as run() does.
    static int runAttached(const std::vector<std::string>& words);

    [[noreturn]] static void notStarted(const std::string& program, int systemError);
};

} // namespace quorvane
