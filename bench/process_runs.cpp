// Runs programs alternately, round after round, and reports for each the
// median wall time (with its 10th and 90th percentiles), the median
// processor time (user + system) and the peak resident size, then each one's
// median wall time over the first one's. Alternating lets whatever else the
// machine does fall on all of them alike. The system's own accounting of each
// child (wait4) is read, so the figures have microsecond resolution and
// include nothing of the measuring.
//
//   process-runs [--runs N] [--warmup N] --cmd NAME PROGRAM [ARG...] [--cmd NAME PROGRAM [ARG...]]...
//
// Each program runs with standard input, output and error on /dev/null; a
// run that exits other than 0 is counted as a failure, and any failure makes
// process-runs itself fail once the figures are printed.

#include "RunSeries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using quorvane::bench::ProcessRun;
using quorvane::bench::RunSeries;

struct Options {
    int runs = 100;
    int warmup = 5;
    std::vector<RunSeries> series;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: process-runs [--runs N] [--warmup N] --cmd NAME PROGRAM [ARG...] "
                         "[--cmd NAME PROGRAM [ARG...]]...\n");
    std::exit(2);
}

int count(const char* text)
{
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 0 || n > 1000000)
        usage();
    return static_cast<int>(n);
}

Options parse(int argc, char** argv)
{
    Options o;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--cmd") != 0; i += 2) {
        if (i + 1 >= argc)
            usage();
        if (std::strcmp(argv[i], "--runs") == 0)
            o.runs = count(argv[i + 1]);
        else if (std::strcmp(argv[i], "--warmup") == 0)
            o.warmup = count(argv[i + 1]);
        else
            usage();
    }
    while (i < argc) { // at "--cmd"
        if (i + 2 >= argc)
            usage();
        std::string name = argv[i + 1];
        std::vector<std::string> program;
        for (i += 2; i < argc && std::strcmp(argv[i], "--cmd") != 0; ++i)
            program.emplace_back(argv[i]);
        o.series.emplace_back(name, ProcessRun(program));
    }
    if (o.series.empty() || o.runs == 0)
        usage();
    return o;
}

void print(const std::vector<RunSeries>& series)
{
    std::printf("%-22s %5s %10s %9s %9s %10s %10s %10s %8s\n", "program", "runs", "wall ms", "p10", "p90", "cpu ms",
                "peak KiB", "max KiB", "failures");
    for (const RunSeries& s : series)
        std::printf("%-22s %5zu %10.3f %9.3f %9.3f %10.3f %10.0f %10ld %8zu\n", s.name().c_str(), s.runs(),
                    s.wallMs(0.5), s.wallMs(0.1), s.wallMs(0.9), s.cpuMs(0.5), s.peakKiB(0.5), s.maxPeakKiB(),
                    s.failures());
    const RunSeries& base = series.front();
    for (std::size_t k = 1; k < series.size(); ++k)
        std::printf("ratio %s / %s (median wall): %.2f\n", series[k].name().c_str(), base.name().c_str(),
                    series[k].wallMs(0.5) / base.wallMs(0.5));
    // One line per program for scripts to read.
    for (const RunSeries& s : series)
        std::printf("result %s wall_ms=%.3f cpu_ms=%.3f peak_kib=%.0f failures=%zu\n", s.name().c_str(), s.wallMs(0.5),
                    s.cpuMs(0.5), s.peakKiB(0.5), s.failures());
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Options o = parse(argc, argv);
        for (int round = 0; round < o.warmup + o.runs; ++round)
            for (RunSeries& s : o.series)
                s.runOnce(round >= o.warmup);
        print(o.series);
        // Figures of runs that failed measure the failure, not the program.
        for (const RunSeries& s : o.series)
            if (s.failures() > 0) {
                std::fprintf(stderr, "process-runs: %zu runs of %s failed\n", s.failures(), s.name().c_str());
                return 1;
            }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "process-runs: %s\n", e.what());
        return 1;
    }
    return 0;
}
