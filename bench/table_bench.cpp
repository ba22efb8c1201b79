// The saved-connections table at 1,000, 10,000 and 100,000 rows through
// SavedConnectionsTable: opening it, alone and then walking it in key order;
// opening and looking a row up; the unattended run's lookup of its one row
// through the index (at 3 rows too); one append and one description change,
// each with its index update. Then the index alone: reading and checking its whole
// tree, one insert with and without waiting for the disk; and one wait for
// the disk itself. Medians of 5 repetitions; the run ends with them set
// against their targets and against one another. Nothing here asserts.
//
//   table_bench [--table_dir=DIR] [Google Benchmark flags]
//
// DIR (default: the system's temporary folder) is where the tables are built
// and changed: put it on the file system the program's table lives on, since
// a change's cost is mostly waiting for that disk.

#include "BenchTables.h"
#include "MedianReporter.h"

#include "connections/SavedConnectionLookup.h"
#include "connections/SavedConnectionsTable.h"
#include "dbase/MdxFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::bench {
namespace {

constexpr int64_t kSizes[] = {1000, 10000, 100000};
constexpr int kRepetitions = 5;
// Changes timed per repetition: each repetition starts from a fresh copy, so
// the table grows by at most this much while it is measured.
constexpr int64_t kChanges = 100;
constexpr uint16_t kDescrKeyLength = 50;

using Clock = std::chrono::steady_clock;

ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::filesystem::path indexBeside(const std::string& table)
{
    return std::filesystem::path(table).replace_extension(".mdx");
}

// Times one change, and keeps its time for the spread reported at the end.
class ChangeTimes {
public:
    template <typename Change>
    void time(benchmark::State& state, Change&& change)
    {
        Clock::time_point start = Clock::now();
        change();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms_.push_back(seconds * 1e3);
    }

    // The typical change, the slowest tenth and the slowest one: a change
    // that splits index blocks waits for the disk several times over.
    void report(benchmark::State& state)
    {
        if (ms_.empty())
            return;
        std::sort(ms_.begin(), ms_.end());
        state.counters["p50_ms"] = ms_[ms_.size() / 2];
        state.counters["p90_ms"] = ms_[ms_.size() * 9 / 10];
        state.counters["max_ms"] = ms_.back();
    }

private:
    std::vector<double> ms_;
};

void openTable(SavedConnectionsTable& table, const std::string& path)
{
    table.setFileName(path);
    table.open();
}

// Opening alone: every record read, the whole index read and compared with them.
void openOnly(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    for (auto _ : state) {
        SavedConnectionsTable table;
        openTable(table, path);
        if (table.recordCount() != rows || !table.indexed())
            state.SkipWithError("the table did not open with its index");
    }
}

void openAndWalk(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    for (auto _ : state) {
        SavedConnectionsTable table;
        openTable(table, path);
        int64_t seen = 0;
        std::size_t bytes = 0;
        for (table.first(); !table.eof(); table.next()) {
            bytes += table.fieldText("descr").size();
            ++seen;
        }
        benchmark::DoNotOptimize(bytes);
        if (seen != rows || !table.indexed())
            state.SkipWithError("the walk did not see every row in key order");
    }
}

// What the window's lookup does, and the unattended run did before it went
// through the index.
void openAndLookUp(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    const std::string wanted = BenchTables::descriptionOf(static_cast<uint32_t>(rows / 2));
    for (auto _ : state) {
        SavedConnectionsTable table;
        openTable(table, path);
        if (!table.lookupByDescription(wanted))
            state.SkipWithError("the lookup did not find its row");
    }
}

// What the unattended run does with the table before it connects: its one
// row found through the index, read and checked alone.
void runLookup(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    const std::string wanted = BenchTables::descriptionOf(static_cast<uint32_t>(rows / 2));
    for (auto _ : state)
        if (!SavedConnectionLookup::find(path, wanted))
            state.SkipWithError("the lookup did not find its row");
}

// The index's share of opening: reading and checking the whole tree.
void indexWalk(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = indexBeside(tables.freshCopy(static_cast<uint32_t>(rows))).string();
    for (auto _ : state) {
        MdxFile mdx(path, false);
        if (mdx.recordsInKeyOrder(*mdx.findTag("DESCR")).size() != static_cast<std::size_t>(rows))
            state.SkipWithError("the index does not hold every row");
    }
}

// A description that falls anywhere among the others.
std::string newDescription(std::mt19937& random, int64_t rows, std::size_t serial, const char* mark)
{
    uint32_t near = static_cast<uint32_t>(random() % static_cast<uint32_t>(rows));
    return BenchTables::descriptionOf(near) + mark + std::to_string(serial);
}

// Whether the index file was replaced (rebuilt) or dropped while measured.
void reportRebuilt(benchmark::State& state, const SavedConnectionsTable& table, const std::string& path, ino_t before)
{
    state.counters["rebuilt"] = (inodeOf(indexBeside(path)) != before || !table.indexed()) ? 1 : 0;
}

void append(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    SavedConnectionsTable table;
    openTable(table, path);
    const ino_t index = inodeOf(indexBeside(path));
    std::mt19937 random(static_cast<unsigned>(rows));
    ChangeTimes times;
    std::size_t serial = 0;
    for (auto _ : state) {
        std::string descr = newDescription(random, rows, ++serial, " +");
        times.time(state, [&] {
            table.append();
            table.setFieldText("descr", descr);
            table.setFieldText("host", "new.example,1433");
            table.post();
        });
    }
    times.report(state);
    reportRebuilt(state, table, path, index);
}

void changeDescription(benchmark::State& state, BenchTables& tables)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    SavedConnectionsTable table;
    openTable(table, path);
    const ino_t index = inodeOf(indexBeside(path));
    std::mt19937 random(static_cast<unsigned>(rows) + 1);
    ChangeTimes times;
    std::size_t serial = 0;
    for (auto _ : state) {
        int at = static_cast<int>(random() % static_cast<uint32_t>(rows));
        std::string descr = newDescription(random, rows, ++serial, " ~");
        times.time(state, [&] {
            table.moveTo(at);
            table.edit();
            table.setFieldText("descr", descr);
            table.post();
        });
    }
    times.report(state);
    reportRebuilt(state, table, path, index);
}

// The index alone: what insertKey costs at each size, and how much of it is
// waiting for the disk.
void indexInsert(benchmark::State& state, BenchTables& tables, MdxDurability durability)
{
    const auto rows = state.range(0);
    const std::string path = tables.freshCopy(static_cast<uint32_t>(rows));
    MdxFile mdx(indexBeside(path).string(), true, durability);
    const MdxTag tag = *mdx.findTag("DESCR");
    std::mt19937 random(static_cast<unsigned>(rows) + 2);
    ChangeTimes times;
    uint32_t recno = static_cast<uint32_t>(rows);
    for (auto _ : state) {
        std::string key = newDescription(random, rows, ++recno, " +");
        key.resize(kDescrKeyLength, ' ');
        times.time(state, [&] { mdx.insertKey(tag, key, recno); });
    }
    times.report(state);
}

// One block written and forced to the disk, as each step of an index change
// that splits blocks is.
void fdatasyncOneBlock(benchmark::State& state, const std::filesystem::path& dir)
{
    const std::string path = (dir / "fdatasync.probe").string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the probe file");
        return;
    }
    std::string block(1024, 'x');
    for (auto _ : state) {
        bool ok =
            ::pwrite(fd, block.data(), block.size(), 0) == static_cast<ssize_t>(block.size()) && ::fdatasync(fd) == 0;
        if (!ok)
            state.SkipWithError("writing the probe file failed");
    }
    ::close(fd);
    ::unlink(path.c_str());
}

benchmark::internal::Benchmark* bySize(benchmark::internal::Benchmark* b)
{
    for (int64_t rows : kSizes)
        b->Arg(rows);
    return b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
}

benchmark::internal::Benchmark* changesBySize(benchmark::internal::Benchmark* b)
{
    return bySize(b)->Iterations(kChanges)->UseManualTime();
}

void registerAll(BenchTables& tables, const std::filesystem::path& dir)
{
    BenchTables* t = &tables; // outlives every run: main holds it
    bySize(benchmark::RegisterBenchmark("open", [t](benchmark::State& s) { openOnly(s, *t); }));
    bySize(benchmark::RegisterBenchmark("open_walk", [t](benchmark::State& s) { openAndWalk(s, *t); }));
    bySize(benchmark::RegisterBenchmark("open_lookup", [t](benchmark::State& s) { openAndLookUp(s, *t); }));
    bySize(benchmark::RegisterBenchmark("run_lookup", [t](benchmark::State& s) { runLookup(s, *t); })->Arg(3));
    bySize(benchmark::RegisterBenchmark("index_walk", [t](benchmark::State& s) { indexWalk(s, *t); }));
    changesBySize(benchmark::RegisterBenchmark("append", [t](benchmark::State& s) { append(s, *t); }));
    changesBySize(benchmark::RegisterBenchmark("change_descr", [t](benchmark::State& s) { changeDescription(s, *t); }));
    changesBySize(benchmark::RegisterBenchmark(
        "index_insert_power_loss", [t](benchmark::State& s) { indexInsert(s, *t, MdxDurability::PowerLoss); }));
    changesBySize(benchmark::RegisterBenchmark(
        "index_insert_process_crash", [t](benchmark::State& s) { indexInsert(s, *t, MdxDurability::ProcessCrash); }));
    benchmark::RegisterBenchmark("fdatasync_1k", [dir](benchmark::State& s) { fdatasyncOneBlock(s, dir); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kChanges)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true);
}

// ---- The summary --------------------------------------------------------------

class Summary {
public:
    explicit Summary(const MedianReporter& medians) : m_(medians) {}

    void print() const
    {
        std::printf("\nSummary (medians of this run)\n");
        target("open + lookup, 100,000 rows", "open_lookup/100000", 100);
        figure("open alone, 100,000 rows", "open/100000", "");
        figure("open + walk, 100,000 rows", "open_walk/100000", "");
        figure("index walk, 100,000 rows", "index_walk/100000", "  (read twice by open + lookup)");
        for (const char* change : {"append", "change_descr"})
            for (int64_t rows : kSizes)
                spread(change, rows);
        growth("append", "");
        growth("change_descr", "");
        growth("index_insert_process_crash", " (index alone, no disk waits)");
        growth("open_lookup", "");
        growth("run_lookup", " (through the index)");
        figure("the run's lookup, 3 rows", "run_lookup/3", "");
        figure("the run's lookup, 100,000 rows", "run_lookup/100000", "");
        growth("index_walk", " (reading and checking the whole index)");
        for (int64_t rows : kSizes)
            ratio("index insert waiting for the disk / not", "index_insert_power_loss/" + std::to_string(rows),
                  "index_insert_process_crash/" + std::to_string(rows));
        if (auto ms = m_.milliseconds("fdatasync_1k"))
            std::printf("  one fdatasync of a 1 KiB block here: %.3f ms\n", *ms);
    }

private:
    void target(const char* what, const std::string& name, double limitMs) const
    {
        if (auto ms = m_.milliseconds(name))
            std::printf("  %-34s %9.3f ms  target <= %g ms: %s\n", what, *ms, limitMs,
                        *ms <= limitMs ? "met" : "MISSED");
    }

    void figure(const char* what, const std::string& name, const char* note) const
    {
        if (auto ms = m_.milliseconds(name))
            std::printf("  %-34s %9.3f ms%s\n", what, *ms, note);
    }

    void spread(const char* change, int64_t rows) const
    {
        std::string name = std::string(change) + "/" + std::to_string(rows);
        auto mean = m_.milliseconds(name);
        auto p50 = m_.counter(name, "p50_ms"), p90 = m_.counter(name, "p90_ms"), max = m_.counter(name, "max_ms");
        auto rebuilt = m_.counter(name, "rebuilt");
        if (!mean || !p50 || !p90 || !max)
            return;
        std::printf("  %-13s %6lld rows: mean %7.3f ms, typical %7.3f, p90 %7.3f, max %7.3f ms; "
                    "target <= 5 ms: %s%s\n",
                    change, static_cast<long long>(rows), *mean, *p50, *p90, *max, *p50 <= 5 ? "met" : "MISSED",
                    rebuilt && *rebuilt > 0 ? "; INDEX REBUILT" : "; no rebuild");
    }

    // From 1,000 to 100,000 rows log n grows 1.67 times and n 100 times.
    void growth(const char* family, const char* note) const
    {
        auto small = m_.milliseconds(std::string(family) + "/1000");
        auto large = m_.milliseconds(std::string(family) + "/100000");
        if (small && large && *small > 0)
            std::printf("  %s 100,000 / 1,000 rows: x%.2f%s (log n: x%.2f, n: x100)\n", family, *large / *small, note,
                        std::log(100000.0) / std::log(1000.0));
    }

    void ratio(const char* what, const std::string& a, const std::string& b) const
    {
        auto x = m_.milliseconds(a), y = m_.milliseconds(b);
        if (x && y && *y > 0)
            std::printf("  %s, %s: x%.1f (%.3f / %.3f ms)\n", what, a.substr(a.rfind('/') + 1).c_str(), *x / *y, *x,
                        *y);
    }

    const MedianReporter& m_;
};

} // namespace
} // namespace quorvane::bench

int main(int argc, char** argv)
{
    using namespace quorvane::bench;
    std::filesystem::path dir = takeTableDir(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("Tables under %s\n", dir.c_str());
    BenchTables tables(dir);
    registerAll(tables, dir);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Summary(reporter).print();
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
