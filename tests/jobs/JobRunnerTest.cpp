// The one runner of jobs, against the TDS test server through the real
// FreeTDS: the steps of each kind of job in their order, as an observer
// hears them, and what reaches the server.

#include "JobRecorder.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "errors/ErrorText.h"
#include "jobs/BackupFileName.h"
#include "jobs/JobObserver.h"
#include "jobs/JobRunner.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using namespace test;

class JobRunnerTest : public testing::Test {
protected:
    void run(const TdsTestServer& server, const Job& job, const std::string& user = "sa",
             const std::string& password = "secret")
    {
        connection_.apply({server.address(), 0, user, Secret(password), {}});
        JobRunner(connection_, monitor_, seen_).run(job);
    }

    // Has `sql` run by sa, as an administrator types it.
    void administer(const TdsTestServer& server, const std::string& sql)
    {
        ServerConnection administrator;
        administrator.apply({server.address(), 0, "sa", Secret("secret"), {}});
        administrator.query(sql, monitor_);
    }

    BackupJob backupOf(std::optional<std::string> database, std::string file, BackupOptions options = {},
                       BackupKind kind = BackupKind::Full) const
    {
        return {.database = std::move(database), .file = disk_.file(file), .kind = kind, .options = options};
    }

    // A plain full backup of `database`, on a connection of its own: the
    // base of what follows.
    void backUpInFull(const TdsTestServer& server, const std::string& database)
    {
        ServerConnection base;
        base.apply({server.address(), 0, "sa", Secret("secret"), {}});
        WorkMonitor unattended(WorkMonitor::Cancel::Never);
        backUp(base, database, disk_.file("base.bak"), unattended);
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
        // In name order, as sys.databases gives them.
        "prepare a/b failed: The database name \"a/b\" cannot stand in a file name for {database}: it holds \"/\".",
        "skipped Archivio OFFLINE",
        "skipped Magazzino RESTORING",
        "prepare master ok",
        "start master",
        "backup master ok",
        "prepare Vendite ok",
        "start Vendite",
        "backup Vendite ok",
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

    EXPECT_EQ(seen_.lines, (std::vector<std::string>{"connect ok", "last Vendite " + disk_.file("v.bak") + " FULL",
                                                     "history Vendite ok"}));
}

struct KindCase {
    const char* name;
    BackupKind kind;
    BackupOptions options;
    TdsRecoveryModel model;
    // The statement after the base full backup, its file {file}; none when
    // the job is refused.
    std::string sent;
    // What the observer hears.
    std::vector<std::string> lines;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class JobRunnerKinds : public JobRunnerTest, public testing::WithParamInterface<KindCase> {};

// Each kind with the options that apply, in each recovery model: the
// statement sent, or the refusal before anything is sent.
TEST_P(JobRunnerKinds, SendTheKindsStatementOrRefuseBeforeSendingIt)
{
    const KindCase& c = GetParam();
    TdsTestServerOptions options;
    options.databases = {{"Vendite", 360, TdsDatabaseState::Online, c.model}};
    TdsTestServer server(options);
    backUpInFull(server, "Vendite");
    run(server, backupOf("Vendite", "{database}_{type}.bak", c.options, c.kind));

    std::vector<std::string> sent = backupBatches(server);
    sent.erase(sent.begin());
    std::string expected = c.sent;
    if (const std::size_t at = expected.find("{file}"); at != std::string::npos)
        expected.replace(at, 6, disk_.file(std::string("Vendite_") + typeWord(c.kind) + ".bak"));
    EXPECT_EQ(sent, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    EXPECT_EQ(seen_.lines, c.lines);
}

const std::vector<std::string> kTaken{"prepare Vendite ok", "connect ok", "start Vendite", "backup Vendite ok"};
const std::vector<std::string> kLogTaken{"prepare Vendite ok", "connect ok", "list ok", "start Vendite",
                                         "backup Vendite ok"};
const std::string kInSimple =
    "backup Vendite failed: The log of \"Vendite\" cannot be backed up: the database is in the SIMPLE recovery "
    "model, which keeps no log for backups.";

INSTANTIATE_TEST_SUITE_P(
    KindOptionModel, JobRunnerKinds,
    testing::Values(
        KindCase{"FullInSimple",
                 BackupKind::Full,
                 {},
                 TdsRecoveryModel::Simple,
                 "BACKUP DATABASE [Vendite] TO DISK = N'{file}' WITH FORMAT",
                 kTaken},
        KindCase{"FullCopyOnlyInFull",
                 BackupKind::Full,
                 {.copyOnly = true},
                 TdsRecoveryModel::Full,
                 "BACKUP DATABASE [Vendite] TO DISK = N'{file}' WITH FORMAT, COPY_ONLY",
                 kTaken},
        KindCase{"DifferentialInSimple",
                 BackupKind::Differential,
                 {},
                 TdsRecoveryModel::Simple,
                 "BACKUP DATABASE [Vendite] TO DISK = N'{file}' WITH DIFFERENTIAL, FORMAT",
                 kTaken},
        KindCase{"DifferentialCompressedInFull",
                 BackupKind::Differential,
                 {.compress = true},
                 TdsRecoveryModel::Full,
                 "BACKUP DATABASE [Vendite] TO DISK = N'{file}' WITH DIFFERENTIAL, FORMAT, COMPRESSION",
                 kTaken},
        KindCase{"DifferentialCopyOnly",
                 BackupKind::Differential,
                 {.copyOnly = true},
                 TdsRecoveryModel::Full,
                 "",
                 {"prepare Vendite failed: COPY_ONLY applies to full and log backups only: a differential backup "
                  "cannot be copy-only."}},
        KindCase{"LogInFull",
                 BackupKind::Log,
                 {},
                 TdsRecoveryModel::Full,
                 "BACKUP LOG [Vendite] TO DISK = N'{file}' WITH FORMAT",
                 kLogTaken},
        KindCase{"LogCopyOnlyInBulkLogged",
                 BackupKind::Log,
                 {.copyOnly = true},
                 TdsRecoveryModel::BulkLogged,
                 "BACKUP LOG [Vendite] TO DISK = N'{file}' WITH FORMAT, COPY_ONLY",
                 kLogTaken},
        KindCase{"LogInSimple",
                 BackupKind::Log,
                 {},
                 TdsRecoveryModel::Simple,
                 "",
                 {"prepare Vendite ok", "connect ok", "list ok", kInSimple}},
        KindCase{"LogCopyOnlyInSimple",
                 BackupKind::Log,
                 {.copyOnly = true},
                 TdsRecoveryModel::Simple,
                 "",
                 {"prepare Vendite ok", "connect ok", "list ok", kInSimple}}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// With nothing to build on, a differential or log backup fails as such; asked
// to, the runner takes a full backup instead, into the full's own file.
TEST_F(JobRunnerTest, WithoutAFullBackupToBuildOnItFailsOrTakesAFullOneWhenAsked)
{
    TdsTestServer server(serverWith({"Vendite"}));
    run(server, backupOf("Vendite", "{database}_{type}.bak", {}, BackupKind::Differential));
    ASSERT_EQ(seen_.lines.size(), 4u);
    EXPECT_EQ(seen_.lines[3].rfind("backup Vendite failed: There is no full backup of \"Vendite\" for a "
                                   "differential backup to build on.\r\nCannot perform a differential backup",
                                   0),
              0u)
        << seen_.lines[3];

    for (const BackupKind kind : {BackupKind::Log, BackupKind::Differential}) {
        TdsTestServer fresh(serverWith({"Vendite"}));
        seen_.lines.clear();
        BackupJob job = backupOf("Vendite", "{database}_{type}.bak", {.verify = true}, kind);
        job.fullIfNeeded = true;
        run(fresh, job);

        std::vector<std::string> expected{"prepare Vendite ok", "connect ok"};
        if (kind == BackupKind::Log)
            expected.emplace_back("list ok");
        const std::vector<std::string> instead{
            "start Vendite",
            kind == BackupKind::Log ? "full instead Vendite of log" : "full instead Vendite of diff",
            "prepare Vendite ok",
            "start Vendite",
            "verifying",
            "backup Vendite ok"};
        expected.insert(expected.end(), instead.begin(), instead.end());
        EXPECT_EQ(seen_.lines, expected);
        const std::string full = disk_.file("Vendite_full.bak");
        const std::vector<std::string> batches = backupBatches(fresh);
        ASSERT_EQ(batches.size(), 3u);
        EXPECT_EQ(batches[1], "BACKUP DATABASE [Vendite] TO DISK = N'" + full + "' WITH FORMAT, CHECKSUM");
        EXPECT_EQ(batches[2], "RESTORE VERIFYONLY FROM DISK = N'" + full + "' WITH CHECKSUM");
    }
}

// Over every database, a log backup leaves out what has no log to back up,
// and a differential one master, whose backups are full ones only.
TEST_F(JobRunnerTest, EveryDatabaseLeavesOutWhatHasNoBackupOfThatKind)
{
    TdsTestServerOptions options;
    options.databases = {
        {"master"}, {"tempdb"}, {"Vendite"}, {"Magazzino", 360, TdsDatabaseState::Online, TdsRecoveryModel::Simple}};
    TdsTestServer server(options);
    for (const char* database : {"master", "Vendite", "Magazzino"})
        backUpInFull(server, database);
    server.clearRecords();
    run(server, backupOf(std::nullopt, "{database}.{type}", {}, BackupKind::Log));
    const std::string masterSkipped = "skipped master Only full backups can be taken of \"master\".";
    EXPECT_EQ(seen_.lines,
              (std::vector<std::string>{"prepare ok", "connect ok", "list ok", "skipped Magazzino SIMPLE",
                                        masterSkipped, "prepare Vendite ok", "start Vendite", "backup Vendite ok"}));
    EXPECT_EQ(backupBatches(server), std::vector<std::string>{"BACKUP LOG [Vendite] TO DISK = N'" +
                                                              disk_.file("Vendite.log") + "' WITH FORMAT"});

    seen_.lines.clear();
    server.clearRecords();
    run(server, backupOf(std::nullopt, "{database}.{type}", {}, BackupKind::Differential));
    EXPECT_EQ(
        backupBatches(server),
        (std::vector<std::string>{
            "BACKUP DATABASE [Magazzino] TO DISK = N'" + disk_.file("Magazzino.diff") + "' WITH DIFFERENTIAL, FORMAT",
            "BACKUP DATABASE [Vendite] TO DISK = N'" + disk_.file("Vendite.diff") + "' WITH DIFFERENTIAL, FORMAT"}));
    EXPECT_EQ(std::count(seen_.lines.begin(), seen_.lines.end(), masterSkipped), 1);
}

// sys.databases lists what sp_databases leaves out without a word: a
// snapshot (which the server refuses to back up) and a database this login
// may not open are each skipped, saying why.
TEST_F(JobRunnerTest, EveryDatabaseSkipsSnapshotsAndWhatTheLoginMayNotOpenSayingWhy)
{
    TdsTestServerOptions options = serverWith({"master", "Vendite"});
    options.logins = {{"sa", "secret"}, {"op", "pw", false}};
    TdsTestServer server(options);
    administer(server, "CREATE DATABASE Vendite_snap ON (NAME = Vendite, FILENAME = N'" + disk_.file("v.ss") +
                           "') AS SNAPSHOT OF Vendite");
    run(server, backupOf(std::nullopt, "{database}.bak"));
    const std::vector<std::string> asSysadmin = seen_.lines;
    seen_.lines.clear();
    run(server, backupOf(std::nullopt, "{database}.bak"), "op", "pw");

    EXPECT_EQ(asSysadmin.back(),
              "skipped Vendite_snap The database is a snapshot of another one, which the server cannot back up.");
    EXPECT_EQ(std::count(asSysadmin.begin(), asSysadmin.end(), "backup Vendite ok"), 1);
    EXPECT_NE(
        std::find(seen_.lines.begin(), seen_.lines.end(), "skipped Vendite This login may not open the database."),
        seen_.lines.end());
    EXPECT_EQ(backupBatches(server).size(), 3u) << "master and Vendite as sa, master as op";
}

// A read-back the login may not run (262, then "VERIFY DATABASE is
// terminating abnormally.") is no verdict on the file written: it is not
// done, for want of the permission. Here the login loses its rights while
// the backup is written, and the read-back comes on a new session.
TEST_F(JobRunnerTest, AReadBackTheLoginMayNotRunIsNotDoneRatherThanFailed)
{
    TdsTestServerOptions options = serverWith({"master", "Vendite"});
    options.logins = {{"sa", "secret"}, {"op", "pw"}};
    TdsTestServer server(options);
    seen_.onVerifying = [&] {
        administer(server, "ALTER SERVER ROLE sysadmin DROP MEMBER op");
        server.dropConnections();
    };
    run(server, backupOf("Vendite", "v.bak", {.verify = true}), "op", "pw");

    EXPECT_EQ(seen_.lines.back(), "backup Vendite failed: The backup of \"Vendite\" was written to \"" +
                                      disk_.file("v.bak") +
                                      "\" but is not verified: this login may not run RESTORE VERIFYONLY (it needs "
                                      "the CREATE DATABASE permission):\r\nCREATE DATABASE permission denied in "
                                      "database 'master'.\r\nVERIFY DATABASE is terminating abnormally.");
}

// A run that backs nothing up says so and fails: it must not look like one
// that backed up everything.
TEST_F(JobRunnerTest, EveryDatabaseWithNothingToBackUpFailsSayingWhy)
{
    TdsTestServerOptions options = serverWith({"tempdb"});
    options.offlineDatabases = {"Archivio"};
    TdsTestServer server(options);
    run(server, backupOf(std::nullopt, "{database}.bak"));

    EXPECT_EQ(seen_.lines, (std::vector<std::string>{"prepare ok", "connect ok", "list ok", "skipped Archivio OFFLINE",
                                                     "backup failed: Nothing was backed up: none of the 2 databases "
                                                     "the server lists can be backed up (tempdb never is)."}));
    EXPECT_TRUE(backupBatches(server).empty());
}

// Two databases whose names differ only in capitals would share one file on
// a Windows server: the second is refused, so that neither overwrites the
// other's backup.
TEST_F(JobRunnerTest, EveryDatabaseRefusesASecondFileThatDiffersOnlyInCapitals)
{
    TdsTestServer server(serverWith({"Vendite", "VENDITE", "Città", "CITTÀ", "Magazzino"}));
    run(server, backupOf(std::nullopt, "{database}.bak"));

    std::vector<std::string> refused;
    for (const std::string& line : seen_.lines)
        if (line.find(" but for capitals") != std::string::npos)
            refused.push_back(line);
    ASSERT_EQ(refused.size(), 2u) << testing::PrintToString(seen_.lines);
    EXPECT_EQ(backupBatches(server).size(), 3u);
    EXPECT_NE(refused[0].find("is the file of \""), std::string::npos) << refused[0];
}

// The server's messages are read by their numbers, in whatever language the
// session speaks: in Italian the progress still moves the bar to 100, and the
// backup and its read-back are still seen to finish.
TEST_F(JobRunnerTest, AnItalianSessionsProgressAndCompletionAreReadByNumber)
{
    TdsTestServerOptions options = serverWith({"Vendite"});
    options.backupDelay = std::chrono::milliseconds(200);
    TdsTestServer server(options);
    seen_.progressWanted = true;
    connection_.apply({server.address(), 0, "sa", Secret("secret"), {}});
    connection_.query("SET LANGUAGE Italiano", monitor_);
    JobRunner(connection_, monitor_, seen_).run(backupOf("Vendite", "v.bak", {.verify = true}));

    EXPECT_EQ(seen_.lines.back(), "backup Vendite ok");
    ASSERT_GE(seen_.percents.size(), 2u);
    EXPECT_EQ(seen_.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen_.percents.begin(), seen_.percents.end()));
}

// The history tells the latest backup a user can restore from: not a
// snapshot backup or one handed to another program's virtual device, and a
// copy-only one marked as such.
TEST_F(JobRunnerTest, AHistoryReadTellsOnlyRestorableBackupsAndMarksCopyOnly)
{
    TdsTestServer server(serverWith({"Vendite"}));
    run(server, backupOf("Vendite", "full.bak"));
    run(server, backupOf("Vendite", "copy.bak", {.copyOnly = true}));
    administer(server, "BACKUP DATABASE Vendite TO DISK = N'" + disk_.file("snap.bak") + "' WITH METADATA_ONLY");
    administer(server, "BACKUP DATABASE Vendite TO VIRTUAL_DEVICE = N'vd-quorvane-test'");
    seen_.lines.clear();
    run(server, HistoryRead{"Vendite"});

    EXPECT_EQ(seen_.lines,
              (std::vector<std::string>{"connect ok", "last Vendite " + disk_.file("copy.bak") + " copy-only FULL",
                                        "history Vendite ok"}));
}

} // namespace
} // namespace quorvane
