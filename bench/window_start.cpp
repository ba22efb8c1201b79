// The time from process start to the main window mapped, for several programs
// run alternately on the same X server ($DISPLAY), round after round. Reports
// each one's median with its 10th and 90th percentiles and its median
// processor time (to just after the map), and each median over the first
// program's.
//
//   window-start [--runs N] [--warmup N] --cmd NAME PROGRAM [ARG...] [--cmd NAME PROGRAM [ARG...]]...

#include "MappedWindowClock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Series {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<double> cpuMs;

    double quantile(double q) const { return quantileOf(ms, q); }
    static double quantileOf(const std::vector<double>& values, double q)
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5)];
    }
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: window-start [--runs N] [--warmup N] --cmd NAME PROGRAM [ARG...]...\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 30;
    int warmup = 3;
    std::vector<Series> series;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cmd") == 0) {
            if (i + 2 >= argc)
                usage();
            series.push_back({argv[i + 1], {}, {}, {}});
            i += 2;
            for (; i < argc && std::strcmp(argv[i], "--cmd") != 0; ++i)
                series.back().argv.push_back(argv[i]);
            --i;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) {
            runs = std::atoi(argv[++i]);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--warmup") == 0) {
            warmup = std::atoi(argv[++i]);
        } else {
            usage();
        }
    }
    if (series.empty() || runs < 1)
        usage();
    try {
        quorvane::bench::MappedWindowClock clock;
        for (int round = 0; round < warmup + runs; ++round)
            for (Series& s : series) {
                const quorvane::bench::MappedWindowClock::Start run = clock.timeToFirstMap(s.argv, 10000);
                if (round >= warmup) {
                    s.ms.push_back(run.wallMs);
                    s.cpuMs.push_back(run.cpuMs);
                }
            }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window-start: %s\n", e.what());
        return 1;
    }
    for (const Series& s : series)
        std::printf("result %s median_ms=%.1f p10_ms=%.1f p90_ms=%.1f cpu_ms=%.1f runs=%zu\n", s.name.c_str(),
                    s.quantile(0.5), s.quantile(0.1), s.quantile(0.9), Series::quantileOf(s.cpuMs, 0.5), s.ms.size());
    for (const Series& s : series)
        std::printf("ratio %s/%s %.2f\n", s.name.c_str(), series[0].name.c_str(),
                    s.quantile(0.5) / series[0].quantile(0.5));
    return 0;
}
