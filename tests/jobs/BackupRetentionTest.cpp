// --keep-days against the TDS test server through the real FreeTDS: old
// backups are made with the server's clock set back (files and history
// dated as the server dated them), then a job runs with retention, and what
// the server deletes is what is gone from its disk.

#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "jobs/JobObserver.h"
#include "jobs/JobRunner.h"
#include "server/BackupRequest.h"
#include "server/BackupRun.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The prune steps, one line each: "deleted <file>", "failed: <text>"; and
// whether the backup itself succeeded.
class PruneRecorder : public JobObserver {
public:
    std::vector<std::string> lines;
    bool backedUp = false;

    void stepEnded(const StepOutcome& o) override
    {
        if (o.step == JobStep::Backup)
            backedUp = o.succeeded();
        if (o.step != JobStep::Prune)
            return;
        lines.push_back(o.succeeded() ? "deleted " + o.file : std::string("failed: ") + o.failure->what());
    }
};

class BackupRetentionTest : public testing::Test {
protected:
    BackupRetentionTest() : server_(serverWith({"master", "Vendite"}))
    {
        connection_.apply({server_.address(), 0, "sa", Secret("secret"), {}});
    }

    // A backup of Vendite into `name` as the server's clock says it is
    // `daysAgo` days earlier.
    std::string backUpDaysAgo(int daysAgo, BackupKind kind, const std::string& name, BackupOptions options = {})
    {
        server_.changeFaults([&](TdsFaults& f) { f.clockOffset = -std::chrono::hours(24) * daysAgo; });
        const std::string file = disk_.file(name);
        runBackup(connection_, BackupRequest(BackupTarget("Vendite", file), kind, options), monitor_);
        server_.changeFaults([](TdsFaults& f) { f.clockOffset = {}; });
        return file;
    }

    // The job of `kind` into `name`, keeping 7 days.
    void runKeepingAWeek(BackupKind kind, const std::string& name, BackupOptions options = {},
                         bool fullIfNeeded = false)
    {
        server_.clearRecords();
        const BackupJob job{.database = "Vendite",
                            .file = disk_.file(name),
                            .kind = kind,
                            .options = options,
                            .fullIfNeeded = fullIfNeeded,
                            .keepDays = 7};
        JobRunner(connection_, monitor_, seen_).run(job);
    }

    std::vector<std::string> filesLeft() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(disk_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> deletionsSent() const
    {
        std::vector<std::string> sent;
        for (const std::string& batch : server_.batches())
            if (batch.find("xp_delete_file") != std::string::npos)
                sent.push_back(batch);
        return sent;
    }

    TempDir disk_;
    TdsTestServer server_;
    ServerConnection connection_;
    WorkMonitor monitor_;
    PruneRecorder seen_;
};

TEST_F(BackupRetentionTest, OldFullsGoButTheFullTheNewestDifferentialNeeds)
{
    const std::string oldest = backUpDaysAgo(30, BackupKind::Full, "full1.bak");
    backUpDaysAgo(20, BackupKind::Full, "full2.bak");
    backUpDaysAgo(19, BackupKind::Log, "log2.bak");
    backUpDaysAgo(18, BackupKind::Differential, "diff2.bak");
    runKeepingAWeek(BackupKind::Full, "full3.bak");

    EXPECT_TRUE(seen_.backedUp);
    EXPECT_EQ(seen_.lines, std::vector<std::string>{"deleted " + oldest});
    EXPECT_EQ(deletionsSent(), std::vector<std::string>{"EXECUTE master.dbo.xp_delete_file 0, N'" + oldest + "'"});
    EXPECT_EQ(filesLeft(), (std::vector<std::string>{"diff2.bak", "full2.bak", "full3.bak", "log2.bak"}));
}

TEST_F(BackupRetentionTest, TheLogsThatRollTheOnlyFullForwardStayHoweverOld)
{
    backUpDaysAgo(30, BackupKind::Full, "full1.bak");
    backUpDaysAgo(20, BackupKind::Log, "log1.bak");
    backUpDaysAgo(10, BackupKind::Log, "log2.bak");
    runKeepingAWeek(BackupKind::Log, "log3.bak");
    EXPECT_TRUE(seen_.lines.empty());
    EXPECT_TRUE(deletionsSent().empty());
    EXPECT_EQ(filesLeft().size(), 4u);

    // Once a newer full is kept, the logs before it go, oldest first.
    backUpDaysAgo(1, BackupKind::Full, "full2.bak");
    runKeepingAWeek(BackupKind::Log, "log4.bak");
    EXPECT_EQ(seen_.lines,
              (std::vector<std::string>{"deleted " + disk_.file("log1.bak"), "deleted " + disk_.file("log2.bak")}));
    EXPECT_EQ(filesLeft(), (std::vector<std::string>{"full1.bak", "full2.bak", "log3.bak", "log4.bak"}));
}

// A differential backup with no base takes a full one instead: what goes is
// then of the kind it took, in the full backup's folder.
TEST_F(BackupRetentionTest, AFullBackupTakenInsteadPrunesTheOldFulls)
{
    for (const char* folder : {"full", "diff"})
        fs::create_directory(disk_.file(folder));
    // A copy-only full backup is no base for a differential one.
    const std::string copy = backUpDaysAgo(30, BackupKind::Full, "full/copy.bak", {.copyOnly = true});
    runKeepingAWeek(BackupKind::Differential, "{type}/new.bak", {}, true);
    EXPECT_TRUE(seen_.backedUp);
    EXPECT_EQ(seen_.lines, std::vector<std::string>{"deleted " + copy});
    EXPECT_TRUE(fs::exists(disk_.file("full/new.bak")));
}

TEST_F(BackupRetentionTest, NothingIsDeletedAfterAFailure)
{
    backUpDaysAgo(30, BackupKind::Full, "full1.bak");
    server_.setCorruptBackups(true);
    runKeepingAWeek(BackupKind::Full, "full2.bak", {.verify = true});
    EXPECT_FALSE(seen_.backedUp);
    // A backup the server refuses to write, the same.
    server_.setCorruptBackups(false);
    fs::create_directory(disk_.file("full3.bak"));
    runKeepingAWeek(BackupKind::Full, "full3.bak");
    EXPECT_FALSE(seen_.backedUp);

    EXPECT_TRUE(seen_.lines.empty());
    EXPECT_TRUE(deletionsSent().empty());
    EXPECT_TRUE(fs::exists(disk_.file("full1.bak")));
}

TEST_F(BackupRetentionTest, AFileGoneOrReplacedIsPassedOverAndAHistoryNotReadFailsThePrune)
{
    const std::string gone = backUpDaysAgo(30, BackupKind::Full, "full1.bak");
    const std::string replaced = backUpDaysAgo(29, BackupKind::Full, "full2.bak");
    const std::string old = backUpDaysAgo(28, BackupKind::Full, "full3.bak");
    fs::remove(gone);
    std::ofstream(replaced) << "notes, not a backup\n";
    runKeepingAWeek(BackupKind::Full, "full4.bak");
    EXPECT_EQ(seen_.lines, std::vector<std::string>{"deleted " + old});
    EXPECT_TRUE(fs::exists(replaced));

    seen_.lines.clear();
    server_.setFailHistory(true);
    runKeepingAWeek(BackupKind::Full, "full5.bak");
    EXPECT_TRUE(seen_.backedUp);
    ASSERT_EQ(seen_.lines.size(), 1u);
    EXPECT_EQ(seen_.lines[0], "failed: The SELECT permission was denied on the object 'backupset', database 'msdb', "
                              "schema 'dbo'.");
    EXPECT_TRUE(deletionsSent().empty());
}

} // namespace
} // namespace quorvane
