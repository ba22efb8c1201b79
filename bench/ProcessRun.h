#pragma once

#include <string>
#include <vector>

namespace quorvane::bench {

// What one run of a program cost, as the system accounts for it.
struct RunSample {
    double wallMs = 0; // from just before it was started to when it was reaped
    double cpuMs = 0; // user + system time of the process (and what it waited for)
    long peakKiB = 0; // its peak resident set size
    int status = 0; // exit status; 128 + signal number when a signal ended it
};

// One program with its arguments, started afresh for each run with nothing on
// standard input and its output thrown away, so that only its own work is
// measured.
class ProcessRun {
public:
    explicit ProcessRun(std::vector<std::string> argv);

    RunSample run() const;
    const std::vector<std::string>& argv() const { return argv_; }

private:
    std::vector<std::string> argv_;
};

} // namespace quorvane::bench
