// The one runner of jobs, against the TDS test server through the real
// FreeTDS: the steps of each kind of job in their order, as an observer
// hears them, and what reaches the server.

#include "JobRecorder.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "jobs/JobObserver.h"
#include "jobs/JobRunner.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using namespace test;

class JobRunnerTest : public testing::Test {
protected:
    void run(const TdsTestServer& server, const Job& job)
    {
        connection_.apply({server.address(), 0, "sa", Secret("secret"), {}});
        JobRunner(connection_, monitor_, seen_).run(job);
    }

    BackupJob backupOf(std::optional<std::string> database, std::string file, BackupOptions options = {}) const
    {
        return {.database = std::move(database), .file = disk_.file(file), .options = options};
    }

    TempDir disk_;
    ServerConnection connection_;
    WorkMonitor monitor_;
    JobRecorder seen_;
};

TEST_F(JobRunnerTest, OneDatabaseIsNamedCheckedConnectedBackedUpAndReadBack)
{
    TdsTestServer server(serverWith({"Vendite"}));
    seen_.progressWanted = true;
    run(server, backupOf("Vendite", "{database}.bak", {.verify = true}));

    const std::string file = disk_.file("Vendite.bak");
    EXPECT_EQ(seen_.lines, (std::vector<std::string>{"prepare Vendite ok", "connect ok", "start Vendite", "verifying",
                                                     "backup Vendite ok"}));
    EXPECT_EQ(backupBatches(server),
              (std::vector<std::string>{"BACKUP DATABASE [Vendite] TO DISK = N'" + file +
                                            "' WITH FORMAT, CHECKSUM, STATS = 5",
                                        "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH CHECKSUM"}));
    EXPECT_FALSE(seen_.percents.empty());
    EXPECT_EQ(seen_.percents.back(), 100);
}

TEST_F(JobRunnerTest, AFileAsGivenKeepsItsBracesAndNobodyWatchingAsksForNoProgress)
{
    TdsTestServer server(serverWith({"Vendite"}));
    BackupJob job = backupOf("Vendite", "{date}.bak");
    job.naming = FileNaming::AsGiven;
    run(server, job);

    EXPECT_EQ(backupBatches(server), std::vector<std::string>{"BACKUP DATABASE [Vendite] TO DISK = N'" +
                                                              disk_.file("{date}.bak") + "' WITH FORMAT"});
    EXPECT_TRUE(seen_.percents.empty());
}

TEST_F(JobRunnerTest, WhatCannotBeSentOrIsRefusedEndsTheJobThere)
{
    {
        TdsTestServer server(serverWith({"Vendite"}));
        run(server, backupOf("line\nbreak", "x.bak"));
        EXPECT_EQ(seen_.lines,
                  std::vector<std::string>{
                      "prepare line\nbreak failed: The database name holds a control character (U+000A)."});
        EXPECT_EQ(server.connectionsAccepted(), 0u);
    }
    seen_.lines.clear();
    {
        TdsTestServer server(serverWith({"Vendite"}));
        run(server, backupOf(std::nullopt, "all.bak"));
        ASSERT_EQ(seen_.lines.size(), 1u);
        EXPECT_EQ(seen_.lines[0].rfind("prepare failed: ", 0), 0u) << seen_.lines[0];
        EXPECT_EQ(server.connectionsAccepted(), 0u);
    }
    seen_.lines.clear();
    {
        TdsTestServer server(serverWith({"Vendite"}));
        run(server, backupOf("nowhere", "n.bak"));
        EXPECT_EQ(seen_.lines, (std::vector<std::string>{
                                   "prepare nowhere ok", "connect ok", "start nowhere",
                                   "backup nowhere failed: Database 'nowhere' does not exist. Make sure that the name "
                                   "is entered correctly.\r\nBACKUP DATABASE is terminating abnormally."}));
    }
}

TEST_F(JobRunnerTest, EveryDatabaseLeavesOutTempdbAndWhatCannotBeBackedUpAndGoesOnPastAFailure)
{
    TdsTestServerOptions options = serverWith({"master", "tempdb", "a/b", "Vendite"});
    options.offlineDatabases = {"Archivio"};
    options.restoringDatabases = {"Magazzino"};
    TdsTestServer server(options);
    run(server, backupOf(std::nullopt, "{database}.bak"));

    const std::vector<std::string> expected{
        "prepare ok",
        "connect ok",
        "list ok",
        "prepare master ok",
        "start master",
        "backup master ok",
        "prepare a/b failed: The database name \"a/b\" cannot stand in a file name for {database}: it holds \"/\".",
        "prepare Vendite ok",
        "start Vendite",
        "backup Vendite ok",
        "skipped Archivio OFFLINE",
        "skipped Magazzino RESTORING",
    };
    EXPECT_EQ(seen_.lines, expected);
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

TEST_F(JobRunnerTest, ACancelEndsABackupOfEveryDatabaseAtTheDatabaseItIsOn)
{
    TdsTestServer server(serverWith({"master", "Vendite"}));
    seen_.onStart = [this](const std::string&) { monitor_.requestCancel(); };
    run(server, backupOf(std::nullopt, "{database}.bak"));

    ASSERT_FALSE(seen_.lines.empty());
    EXPECT_EQ(seen_.lines.back(), "backup master failed: The operation was cancelled.");
    EXPECT_TRUE(backupBatches(server).empty());
}

TEST_F(JobRunnerTest, AHistoryReadConnectsAndTellsTheLatestBackupOfItsKind)
{
    TdsTestServer server(serverWith({"Vendite"}));
    run(server, HistoryRead{"Vendite"});
    run(server, backupOf("Vendite", "v.bak"));
    seen_.lines.clear();
    run(server, HistoryRead{"Vendite"});

    EXPECT_EQ(seen_.lines,
              (std::vector<std::string>{"connect ok", "last Vendite " + disk_.file("v.bak"), "history Vendite ok"}));
}

} // namespace
} // namespace quorvane
