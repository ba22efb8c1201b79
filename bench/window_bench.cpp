// The main window shown on a table of 100,000 saved connections against the
// same window on an empty table, on Qt's offscreen platform: from creating
// the window (which opens the table and binds the Server page's controls to
// it) to its first full paint, the grid's rows included. The table's opening
// alone is timed beside it, to tell the table's share from the controls'.
// Medians of 5 repetitions; the run ends with the ratio set against its
// target. Nothing here asserts.
//
//   window_bench [--table_dir=DIR] [--large_rows=N] [Google Benchmark flags]
//
// N (default 100,000) is the large table's size.

#include "BenchTables.h"
#include "MedianReporter.h"

#include "connections/SavedConnectionsTable.h"
#include "connections/TableFactory.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"
#include "ui/ModalWindows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quorvane::bench {
namespace {

constexpr int kRepetitions = 5;
constexpr int64_t kLargeRows = 100000;
constexpr double kTargetRatio = 1.2;

using Clock = std::chrono::steady_clock;

// No window of the program may wait for an answer here: a failure ends the
// run instead of being measured as a fast window.
class NoModalWindows : public ModalWindows {
public:
    void notice(const QString& text) override { fail(text); }
    void message(MessageKind, const QString&, const QString& text) override { fail(text); }
    ReportAnswer errorReport(const QString& text) override
    {
        fail(text);
        return ReportAnswer::Cancel;
    }
    bool confirmDelete() override { return false; }
    SaveAnswer askSaveChanges(const QString&) override { return SaveAnswer::KeepOpen; }
    bool confirmStopBackup(const QString&) override { return false; }
    bool confirmStopVerification(const QString&) override { return false; }
    bool confirmCancelBackupAndQuit() override { return false; }
    bool confirm(const QString&) override { return false; }
    bool runDialog(QDialog&) override { return false; }
    bool confirmRemoveSchedule(const QString&) override { return false; }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }

private:
    static void fail(const QString& text)
    {
        std::fprintf(stderr, "window_bench: %s\n", qPrintable(text));
        std::exit(1);
    }
};

void windowShown(benchmark::State& state, const std::string& table)
{
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        {
            MainWindow form(table);
            form.show();
            QCoreApplication::processEvents();
            form.repaint();
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
        QCoreApplication::processEvents();
    }
}

void tableOpened(benchmark::State& state, const std::string& table)
{
    for (auto _ : state) {
        SavedConnectionsTable t;
        t.setFileName(table);
        t.open();
        benchmark::DoNotOptimize(t.presentedCount());
    }
}

void summary(const MedianReporter& m, int64_t largeRows)
{
    const std::string large = std::to_string(largeRows);
    auto empty = m.milliseconds("window_shown/0");
    auto full = m.milliseconds("window_shown/" + large);
    auto open = m.milliseconds("table_open/" + large);
    std::printf("\nSummary (medians of %d repetitions):\n", kRepetitions);
    if (!empty || !full)
        return;
    const double ratio = *full / *empty;
    std::printf("  window shown, empty table            %9.3f ms\n", *empty);
    std::printf("  window shown, %lld rows           %9.3f ms\n", static_cast<long long>(largeRows), *full);
    std::printf("  ratio %lld rows / empty: x%.2f, target <= x%.1f: %s\n", static_cast<long long>(largeRows), ratio,
                kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
    if (open)
        std::printf("  of which the table's opening alone   %9.3f ms; the window beyond the opening: x%.2f of "
                    "the empty one\n",
                    *open, (*full - *open) / *empty);
}

} // namespace
} // namespace quorvane::bench

int main(int argc, char** argv)
{
    using namespace quorvane;
    using namespace quorvane::bench;
    std::filesystem::path dir = takeTableDir(argc, argv);
    const std::optional<std::string> rows = takeFlag(argc, argv, "--large_rows=");
    const int64_t largeRows = rows ? std::stoll(*rows) : kLargeRows;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ErrorReportingApplication app(argc, argv);
    NoModalWindows windows;
    app.setModalWindows(&windows);

    BenchTables tables(dir);
    const std::string full = tables.freshCopy(static_cast<uint32_t>(largeRows));
    const std::filesystem::path emptyDir = std::filesystem::path(full).parent_path().parent_path() / "empty";
    std::filesystem::create_directories(emptyDir);
    TableFactory::createEmpty(emptyDir.string());
    const std::string empty = (emptyDir / "list.srv").string();

    benchmark::RegisterBenchmark("window_shown/0", windowShown, empty)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->Iterations(10);
    benchmark::RegisterBenchmark(("window_shown/" + std::to_string(largeRows)).c_str(), windowShown, full)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->Iterations(10);
    benchmark::RegisterBenchmark(("table_open/" + std::to_string(largeRows)).c_str(), tableOpened, full)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->Iterations(10);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter, largeRows);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
