// The Databases page against a server with 1,000 and 5,000 databases, on
// Qt's offscreen platform and the TDS test server over loopback:
//   refresh   "Aggiorna lista databases" pressed until the list holds every
//             name: asking, the server's answer, reading it, filling the list
//   listing   the same question on a connection of its own, without a window:
//             asking, the answer and reading it
// The server runs on threads of its own, so the processor time of the
// benchmark's thread (counter client_cpu_ms) is the program's own work:
// reading the answer, and for the refresh also filling the list. The
// window's part is the difference of the two. Medians of 5 repetitions; the
// run ends with them set against the target. Nothing here asserts.
//
//   databases_page_bench [Google Benchmark flags]

#include "MedianReporter.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"
#include "ui/ModalWindows.h"

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvane::bench {
namespace {

constexpr int64_t kCounts[] = {1000, 5000};
constexpr int kRepetitions = 5;
constexpr double kTargetMs = 200;

// Names as a server's may look: mixed lengths, some non-ASCII.
test::TdsTestServerOptions serverWith(int64_t count)
{
    test::TdsTestServerOptions options;
    for (int64_t i = 0; i < count; ++i)
        options.databases.push_back({(i % 7 == 0 ? "Contabilità_" : "gestionale_cliente_") + std::to_string(i)});
    return options;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Processor time of this thread over the timed iterations, per iteration.
class ClientCpu {
public:
    explicit ClientCpu(benchmark::State& state) : state_(state), start_(threadCpuMs()) {}
    ~ClientCpu()
    {
        state_.counters["client_cpu_ms"] =
            benchmark::Counter(threadCpuMs() - start_, benchmark::Counter::kAvgIterations);
    }
    ClientCpu(const ClientCpu&) = delete;
    ClientCpu& operator=(const ClientCpu&) = delete;

private:
    benchmark::State& state_;
    double start_;
};

// A failure here is the benchmark's own: nobody sits before the window.
class FailingModalWindows : public ModalWindows {
public:
    void notice(const QString& text) override { fail(text); }
    void message(MessageKind, const QString&, const QString& text) override { fail(text); }
    ReportAnswer errorReport(const QString& text) override { fail(text); }
    bool confirmDelete() override { fail(QStringLiteral("delete?")); }
    SaveAnswer askSaveChanges(const QString& description) override { fail(description); }
    bool confirmStopBackup(const QString& database) override { fail(database); }
    bool confirmStopVerification(const QString& database) override { fail(database); }
    bool confirmCancelBackupAndQuit() override { fail(QStringLiteral("cancel the backup?")); }
    bool confirm(const QString& question) override { fail(question); }
    bool runDialog(QDialog&) override { fail(QStringLiteral("a dialog")); }
    bool confirmRemoveSchedule(const QString& name) override { fail(name); }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&, const QString&) override
    {
        fail(QStringLiteral("save dialog"));
    }

private:
    [[noreturn]] static void fail(const QString& text)
    {
        std::fprintf(stderr, "databases_page_bench: %s\n", qPrintable(text));
        throw std::runtime_error(text.toStdString());
    }
};

// The window talks to the server on its worker: its own thread waits in
// the event loop until the work has ended.
void waitForServerWork(const MainWindow& form)
{
    while (form.serverWorkRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void refresh(benchmark::State& state)
{
    const int64_t count = state.range(0);
    test::TdsTestServer server(serverWith(count));
    test::TempDir dir;
    test::writeSavedConnections(dir.path(), {{"Sede", server.address(), 0, "sa", "secret"}});
    MainWindow form(dir.file("list.srv"));
    form.show();
    // The page's controls are made when it is first shown.
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabSheet2")));
    waitForServerWork(form);
    auto* list = form.findChild<QListWidget*>(QStringLiteral("ldb"));
    auto* button = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    {
        ClientCpu cpu(state);
        for (auto _ : state) {
            QTest::mouseClick(button, Qt::LeftButton);
            waitForServerWork(form);
            if (list->count() != count) {
                state.SkipWithError("the list does not hold every database");
                break;
            }
        }
    }
    state.counters["items"] = static_cast<double>(list->count());
}

void listing(benchmark::State& state)
{
    const int64_t count = state.range(0);
    test::TdsTestServer server(serverWith(count));
    ServerConnection connection;
    connection.apply({server.address(), 0, "sa", Secret("secret"), {}});
    WorkMonitor monitor(WorkMonitor::Cancel::Never);
    connection.connect(monitor);
    std::size_t names = 0;
    {
        ClientCpu cpu(state);
        for (auto _ : state)
            names = connection.databaseNames(monitor).size();
    }
    state.counters["items"] = static_cast<double>(names);
}

void registerAll()
{
    for (auto [name, function] : {std::pair{"refresh", &refresh}, std::pair{"listing", &listing}}) {
        auto* b = benchmark::RegisterBenchmark(name, function);
        for (int64_t count : kCounts)
            b->Arg(count);
        b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
    }
}

void summary(const MedianReporter& medians)
{
    std::printf("\nMedians; target: from the answer to the list filled <= %g ms at 5,000 databases\n", kTargetMs);
    for (int64_t count : kCounts) {
        const std::string n = std::to_string(count);
        const auto refreshMs = medians.milliseconds("refresh/" + n);
        const auto refreshCpu = medians.counter("refresh/" + n, "client_cpu_ms");
        const auto listingCpu = medians.counter("listing/" + n, "client_cpu_ms");
        if (!refreshMs || !refreshCpu || !listingCpu)
            continue;
        std::printf("  %5lld databases: whole refresh %7.2f ms (bound of the target figure%s), "
                    "program's processor time %6.2f ms, of it the window's part %6.2f ms\n",
                    static_cast<long long>(count), *refreshMs,
                    count != 5000 ? "" : (*refreshMs <= kTargetMs ? ": within target" : ": OVER target"), *refreshCpu,
                    *refreshCpu - *listingCpu);
    }
}

} // namespace
} // namespace quorvane::bench

int main(int argc, char** argv)
{
    using namespace quorvane;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ErrorReportingApplication app(argc, argv);
    bench::FailingModalWindows windows;
    app.setModalWindows(&windows);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::registerAll();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::summary(reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
