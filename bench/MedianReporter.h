#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

namespace quorvane::bench {

// Shows every result on the console as Google Benchmark does, and keeps the
// medians over the repetitions so that the run can end with the figures
// compared with their targets and with one another.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is kept in files.
    MedianReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // Median time of one iteration of the benchmark `name` (e.g.
    // "append/1000"), in milliseconds.
    std::optional<double> milliseconds(const std::string& name) const;
    // Median of one of its counters.
    std::optional<double> counter(const std::string& name, const std::string& counterName) const;
    // Whether a benchmark could not measure (it stopped with an error): the
    // program then ends with a failure, so that a broken benchmark is seen.
    bool failed() const { return failed_; }

private:
    struct Median {
        double milliseconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Median> medians_;
    bool failed_ = false;
};

} // namespace quorvane::bench
