// Processes that add rows, each through an opening of its own as
// `quorvane-list add` does, while other processes open the table and read
// it as `show` and the scheduled backup do. A reader never reports a state
// a writer is in the middle of: no reading fails, none sees fewer rows than
// the one before, and in the end every row is there.

#include "FileChanges.h"
#include "SavedRows.h"

#include "Fixtures.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr int kWriters = 4;
constexpr int kAppendsEach = 200;
constexpr int kReaders = 2;

// Exit status 0 when every row went in.
int appendRows(const std::filesystem::path& dir, int writer)
{
    try {
        for (int i = 0; i < kAppendsEach; ++i) {
            SavedConnectionsTable table;
            openTableIn(table, dir);
            table.append();
            setSavedConnection(table, {"W" + std::to_string(writer) + "-" + std::to_string(i), "h", 1, "u", ""});
            table.post();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
        return 1;
    }
}

bool stopped(int stopFd)
{
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Opens the table read-only again and again until `stopFd` closes; writes
// "<readings> <failures> <first failure>" to `out`.
void readUntilStopped(const std::filesystem::path& dir, int stopFd, int out)
{
    // Widens the moments between a reader's first reads of the table, where
    // a preempted reader would be when an append falls between them.
    FileChanges::pauseAfterHeaderReads(std::chrono::microseconds(300));
    int readings = 0;
    int failures = 0;
    int lastCount = 0;
    std::string firstFailure;
    while (!stopped(stopFd)) {
        try {
            SavedConnectionsTable table;
            table.setFileName((dir / "list.srv").string());
            table.setReadOnly(true);
            table.open();
            int count = table.presentedCount();
            if (count < lastCount)
                throw std::runtime_error("saw " + std::to_string(count) + " rows after " + std::to_string(lastCount));
            lastCount = count;
        } catch (const std::exception& e) {
            if (failures++ == 0)
                firstFailure = e.what();
        }
        ++readings;
        // A reader is a process that starts, reads and ends: it leaves the
        // table alone for a moment between readings. Readers that never do
        // keep its shared lock taken without a break, and a writer, which
        // needs it alone, waits in vain (see docs/faults.md).
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string report = std::to_string(readings) + " " + std::to_string(failures) + " " + firstFailure;
    (void)!::write(out, report.data(), report.size());
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

class ReadersBesideAppenders : public testing::Test {
protected:
    // Every add flushes its record and its key; that only costs time here,
    // where no power is cut.
    void SetUp() override { FileChanges::skipFlushes(true); }
    void TearDown() override { FileChanges::skipFlushes(false); }
};

} // namespace

TEST_F(ReadersBesideAppenders, NoReadingFailsAndEveryRowArrives)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Sede", "h", 1, "u", ""}});

    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    std::vector<std::pair<pid_t, int>> readers;
    for (int r = 0; r < kReaders; ++r) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(stop[1]);
            ::close(report[0]);
            readUntilStopped(dir.path(), stop[0], report[1]);
            ::_exit(0);
        }
        ::close(report[1]);
        readers.emplace_back(pid, report[0]);
    }
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(stop[1]);
            ::_exit(appendRows(dir.path(), w));
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    ::close(stop[1]);
    for (auto [pid, report] : readers) {
        std::istringstream in(readAll(report));
        ::close(report);
        ::waitpid(pid, nullptr, 0);
        int readings = -1;
        int failures = -1;
        in >> readings >> failures;
        std::string first;
        std::getline(in, first);
        EXPECT_GT(readings, 0);
        EXPECT_EQ(failures, 0) << "first failure:" << first;
    }
    ::close(stop[0]);

    SavedConnectionsTable table;
    openTableIn(table, dir.path());
    EXPECT_EQ(table.presentedCount(), 1 + kWriters * kAppendsEach);
    OracleResult check = runOracle({"check", dir.path().string()});
    EXPECT_EQ(check.status, 0) << check.err;
    std::string rows = std::to_string(1 + kWriters * kAppendsEach);
    EXPECT_EQ(check.lines, std::vector<std::string>{"expr=DESCR live=" + rows + " indexed=" + rows + " ordered=TRUE"});
}
