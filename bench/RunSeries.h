#pragma once

#include "ProcessRun.h"

#include <string>
#include <vector>

namespace quorvane::bench {

// The runs of one program under one name, and their medians.
class RunSeries {
public:
    RunSeries(std::string name, ProcessRun program);

    const std::string& name() const { return name_; }
    // Runs the program once; a warm-up run is not kept.
    void runOnce(bool keep);

    std::size_t runs() const { return samples_.size(); }
    std::size_t failures() const;
    // The q-quantile (0.5: the median) of a measure over the kept runs.
    double wallMs(double q) const;
    double cpuMs(double q) const;
    double peakKiB(double q) const;
    long maxPeakKiB() const;

private:
    template <typename Field>
    double quantile(Field field, double q) const;

    std::string name_;
    ProcessRun program_;
    std::vector<RunSample> samples_;
};

} // namespace quorvane::bench
