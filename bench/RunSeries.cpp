#include "RunSeries.h"

#include <algorithm>

namespace quorvane::bench {

RunSeries::RunSeries(std::string name, ProcessRun program) : name_(std::move(name)), program_(std::move(program)) {}

void RunSeries::runOnce(bool keep)
{
    RunSample s = program_.run();
    if (keep)
        samples_.push_back(s);
}

std::size_t RunSeries::failures() const
{
    return static_cast<std::size_t>(
        std::count_if(samples_.begin(), samples_.end(), [](const RunSample& s) { return s.status != 0; }));
}

template <typename Field>
double RunSeries::quantile(Field field, double q) const
{
    if (samples_.empty())
        return 0;
    std::vector<double> values;
    for (const RunSample& s : samples_)
        values.push_back(field(s));
    std::sort(values.begin(), values.end());
    double at = q * double(values.size() - 1);
    auto below = static_cast<std::size_t>(at);
    std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

double RunSeries::wallMs(double q) const
{
    return quantile([](const RunSample& s) { return s.wallMs; }, q);
}

double RunSeries::cpuMs(double q) const
{
    return quantile([](const RunSample& s) { return s.cpuMs; }, q);
}

double RunSeries::peakKiB(double q) const
{
    return quantile([](const RunSample& s) { return double(s.peakKiB); }, q);
}

long RunSeries::maxPeakKiB() const
{
    long most = 0;
    for (const RunSample& s : samples_)
        most = std::max(most, s.peakKiB);
    return most;
}

} // namespace quorvane::bench
