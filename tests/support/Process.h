#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorvane::test {

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program with the given arguments (no shell), feeding `input` to its
// standard input. `env` entries replace or add variables; a value of "\x01"
// removes one. Gives up and kills the child after `timeoutMs`.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::map<std::string, std::string>& env = {}, int timeoutMs = 60000);

} // namespace quorvane::test
