#include "MedianReporter.h"

namespace quorvane::bench {
namespace {

// "append/1000", without what the run's settings add to its full name.
std::string nameOf(const benchmark::BenchmarkReporter::Run& run)
{
    const auto& n = run.run_name;
    return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
}

} // namespace

MedianReporter::MedianReporter() : ConsoleReporter(OO_Tabular) {}

void MedianReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        failed_ = failed_ || run.error_occurred;
        if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred)
            continue;
        Median m;
        m.milliseconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
        for (const auto& [name, value] : run.counters)
            m.counters[name] = value.value;
        medians_[nameOf(run)] = m;
    }
}

std::optional<double> MedianReporter::milliseconds(const std::string& name) const
{
    auto it = medians_.find(name);
    if (it == medians_.end())
        return std::nullopt;
    return it->second.milliseconds;
}

std::optional<double> MedianReporter::counter(const std::string& name, const std::string& counterName) const
{
    auto it = medians_.find(name);
    if (it == medians_.end())
        return std::nullopt;
    auto c = it->second.counters.find(counterName);
    if (c == it->second.counters.end())
        return std::nullopt;
    return c->second;
}

} // namespace quorvane::bench
