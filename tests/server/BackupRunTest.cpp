// A backup with its options, the server's backup history and its databases'
// states, through the real FreeTDS against the TDS test server.

#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "errors/DatabaseError.h"
#include "server/BackupHistory.h"
#include "server/BackupRequest.h"
#include "server/BackupRun.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>

namespace quorvane {
namespace {

using test::backupBatches;
using test::serverWith;
using test::TdsTestServer;
using test::TdsTestServerOptions;
using test::TempDir;
using test::today;

void logInTo(ServerConnection& conn, const TdsTestServer& server)
{
    conn.apply({server.address(), 0, "sa", Secret("secret"), {}});
}

// A fresh monitor for each piece of work, as the unattended run has.
struct Unwatched {
    WorkMonitor monitor{WorkMonitor::Cancel::Never};
    operator WorkMonitor&() { return monitor; }
};

// The backup of `database` to `path` with `options`, asked for by nobody
// watching its progress.
BackupRequest requestOf(const std::string& database, const std::string& path, BackupOptions options)
{
    return BackupRequest(BackupTarget(database, path), BackupKind::Full, options);
}

TEST(RunBackup, VerifiesOnTheSameConnectionAndSaysWhenTheCheckStarts)
{
    TdsTestServer server(serverWith({"Vendite"}));
    TempDir disk;
    ServerConnection conn;
    logInTo(conn, server);
    const std::string file = disk.file("v.bak");
    int verifying = 0;
    runBackup(conn, requestOf("Vendite", file, {.verify = true, .compress = true}), Unwatched(), [&] {
        EXPECT_EQ(backupBatches(server).size(), 1u);
        ++verifying;
    });
    EXPECT_EQ(verifying, 1);
    const std::vector<std::string> expected{"BACKUP DATABASE [Vendite] TO DISK = N'" + file +
                                                "' WITH FORMAT, CHECKSUM, COMPRESSION",
                                            "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH CHECKSUM"};
    EXPECT_EQ(backupBatches(server), expected);
    EXPECT_EQ(server.loggedInUsers().size(), 1u);

    // Without options: the plain statement, and nothing read back.
    runBackup(conn, requestOf("Vendite", file, {}), Unwatched(), [&] { ++verifying; });
    EXPECT_EQ(backupBatches(server).back(), "BACKUP DATABASE [Vendite] TO DISK = N'" + file + "' WITH FORMAT");
    EXPECT_EQ(verifying, 1);
}

TEST(RunBackup, AFileThatDoesNotReadBackIsAFailureOfItsOwn)
{
    TdsTestServerOptions options = serverWith({"Vendite"});
    options.corruptBackups = true;
    TdsTestServer server(options);
    TempDir disk;
    ServerConnection conn;
    logInTo(conn, server);
    try {
        runBackup(conn, requestOf("Vendite", disk.file("v.bak"), {.verify = true}), Unwatched());
        ADD_FAILURE() << "verified";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::VerificationFailed);
        EXPECT_EQ(std::string(e.what()), "The backup of \"Vendite\" was written to \"" + disk.file("v.bak") +
                                             "\" but its verification failed:\r\n"
                                             "Damage to the backup set was detected.\r\n"
                                             "VERIFY DATABASE is terminating abnormally.");
    }
    // Without verification the same backup passes: the damage is only
    // found by reading the file back.
    EXPECT_NO_THROW(runBackup(conn, requestOf("Vendite", disk.file("w.bak"), {.copyOnly = true}), Unwatched()));
}

TEST(BackupHistory, TellsTheLatestFullBackupOfThatDatabase)
{
    TdsTestServer server(serverWith({"Vendite", "it's"}));
    TempDir disk;
    ServerConnection conn;
    logInTo(conn, server);
    EXPECT_FALSE(lastBackup(conn, "Vendite", BackupKind::Full, Unwatched()).has_value());

    test::backUp(conn, "Vendite", disk.file("a.bak"), Unwatched());
    test::backUp(conn, "Vendite", disk.file("b.bak"), Unwatched());
    test::backUp(conn, "it's", disk.file("c.bak"), Unwatched());
    const std::optional<LastBackup> last = lastBackup(conn, "Vendite", BackupKind::Full, Unwatched());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->file, disk.file("b.bak"));
    EXPECT_TRUE(std::regex_match(last->finished, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << last->finished;
    // Around midnight the backup may have finished the day before.
    EXPECT_TRUE(last->finished.rfind(today(), 0) == 0 || last->finished < today()) << last->finished;
    // The name goes into the query as a literal of its own.
    ASSERT_TRUE(lastBackup(conn, "it's", BackupKind::Full, Unwatched()).has_value());
    EXPECT_EQ(lastBackup(conn, "it's", BackupKind::Full, Unwatched())->file, disk.file("c.bak"));
}

TEST(BackupHistory, NothingAndNoErrorWhenTheLoginMayNotReadIt)
{
    TdsTestServerOptions options = serverWith({"Vendite"});
    options.failHistory = true;
    TdsTestServer server(options);
    TempDir disk;
    ServerConnection conn;
    logInTo(conn, server);
    test::backUp(conn, "Vendite", disk.file("a.bak"), Unwatched());
    EXPECT_FALSE(lastBackup(conn, "Vendite", BackupKind::Full, Unwatched()).has_value());
    // The connection serves on.
    EXPECT_EQ(conn.databaseNames(Unwatched()), std::vector<std::string>{"Vendite"});
}

TEST(ServerDatabases, DescribesEveryDatabaseInNameOrderWithWhatDecidesItsBackup)
{
    TdsTestServerOptions options;
    options.databases = {{"master"},
                         {"tempdb"},
                         {"Vendite"},
                         {"Magazzino", 360, test::TdsDatabaseState::Online, test::TdsRecoveryModel::BulkLogged}};
    options.offlineDatabases = {"Archivio"};
    options.restoringDatabases = {"Vendite"};
    TdsTestServer server(options);
    ServerConnection conn;
    logInTo(conn, server);
    // Neither the offline nor the restoring database is in sp_databases.
    EXPECT_EQ(conn.databaseNames(Unwatched()), (std::vector<std::string>{"Magazzino", "master", "tempdb"}));
    const std::vector<ServerDatabase> databases = serverDatabases(conn, Unwatched());
    std::vector<std::string> described;
    for (const ServerDatabase& d : databases)
        described.push_back(d.name + " " + d.state + " " + (d.snapshot ? "snapshot" : "-") + " " +
                            (d.accessible ? "open" : "closed") + " " + d.recoveryModel);
    EXPECT_EQ(described, (std::vector<std::string>{"Archivio OFFLINE - closed FULL",
                                                   "Magazzino ONLINE - open BULK_LOGGED", "master ONLINE - open SIMPLE",
                                                   "tempdb ONLINE - open SIMPLE", "Vendite RESTORING - closed FULL"}));
    const auto tempdb = std::find_if(databases.begin(), databases.end(), [](auto& d) { return d.name == "tempdb"; });
    ASSERT_NE(tempdb, databases.end());
    EXPECT_EQ(tempdb->id, kTempdbId);

    // A name is found as typed, else as the server's collation finds it.
    const std::optional<ServerDatabase> vendite = databaseNamed(databases, "vendite");
    ASSERT_TRUE(vendite.has_value());
    EXPECT_EQ(vendite->name, "Vendite");
    EXPECT_EQ(databaseNamed(databases, "Nessuno"), std::nullopt);
    EXPECT_FALSE(keepsLogForBackups("SIMPLE"));
    for (const char* kept : {"FULL", "BULK_LOGGED", ""})
        EXPECT_TRUE(keepsLogForBackups(kept)) << kept;
}

// A differential or log backup with nothing to build on: the server's 3035
// and 4214 become a failure of their own kind, its lines kept. A copy-only
// full backup is no base for a differential one; a plain one is for both.
TEST(RunBackup, ADifferentialOrLogBackupWithoutAFullBackupIsAFailureOfItsOwn)
{
    TdsTestServer server(serverWith({"Vendite"}));
    TempDir disk;
    ServerConnection conn;
    logInTo(conn, server);
    const auto backUpAs = [&](BackupKind kind, BackupOptions options = {}) {
        runBackup(conn, BackupRequest(BackupTarget("Vendite", disk.file("v.bak")), kind, options), Unwatched());
    };
    backUpAs(BackupKind::Full, {.copyOnly = true});
    const struct {
        BackupKind kind;
        Problem problem;
        std::string text;
    } cases[] = {
        {BackupKind::Differential, Problem::NoDifferentialBase,
         "There is no full backup of \"Vendite\" for a differential backup to build on.\r\n"
         "Cannot perform a differential backup for database \"Vendite\", because a current database backup does "
         "not exist. Perform a full database backup by reissuing BACKUP DATABASE, omitting the WITH DIFFERENTIAL "
         "option.\r\nBACKUP DATABASE is terminating abnormally."},
        {BackupKind::Log, Problem::NoLogChain,
         "There is no full backup of \"Vendite\" for a log backup to follow: none was taken yet, or none since "
         "the database was last in the SIMPLE recovery model.\r\n"
         "BACKUP LOG cannot be performed because there is no current database backup.\r\n"
         "BACKUP LOG is terminating abnormally."},
    };
    for (const auto& c : cases) {
        try {
            backUpAs(c.kind);
            ADD_FAILURE() << "taken: " << historyType(c.kind);
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NoFullBackup);
            EXPECT_EQ(e.failure().problem, c.problem);
            EXPECT_EQ(e.failure().name, "Vendite");
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    backUpAs(BackupKind::Full);
    EXPECT_NO_THROW(backUpAs(BackupKind::Differential));
    EXPECT_NO_THROW(backUpAs(BackupKind::Log));
}

// The latest backup of each kind, the recovery model and the server's own
// clock; a login that may not read msdb still learns the rest.
TEST(BackupHistory, TellsTheLatestOfEachKindTheModelAndTheServersTime)
{
    for (const bool historyDenied : {false, true}) {
        TdsTestServerOptions options = serverWith({"Vendite", "Nuovo"});
        options.failHistory = historyDenied;
        TdsTestServer server(options);
        TempDir disk;
        ServerConnection conn;
        logInTo(conn, server);
        for (const auto& [kind, file] : {std::pair{BackupKind::Full, "f.bak"},
                                         {BackupKind::Log, "l1.trn"},
                                         {BackupKind::Differential, "d.bak"},
                                         {BackupKind::Log, "l2.trn"}})
            runBackup(conn, BackupRequest(BackupTarget("Vendite", disk.file(file)), kind), Unwatched());

        const BackupHistory history = backupHistory(conn, "Vendite", Unwatched());
        EXPECT_EQ(history.recoveryModel, "FULL");
        EXPECT_TRUE(std::regex_match(history.serverTime, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
            << history.serverTime;
        EXPECT_FALSE(history.logBackupDue());
        EXPECT_EQ(history.told, !historyDenied);
        if (historyDenied) {
            EXPECT_FALSE(history.full || history.differential || history.log);
            EXPECT_FALSE(backupHistory(conn, "Nuovo", Unwatched()).logBackupDue());
            continue;
        }
        ASSERT_TRUE(history.full && history.differential && history.log);
        EXPECT_EQ(history.full->file, disk.file("f.bak"));
        EXPECT_EQ(history.differential->file, disk.file("d.bak"));
        EXPECT_EQ(history.latest(BackupKind::Log)->file, disk.file("l2.trn"));
        EXPECT_LE(history.log->finished, history.serverTime);

        // Never backed up: no backup of any kind, and its log is due.
        const BackupHistory none = backupHistory(conn, "Nuovo", Unwatched());
        EXPECT_FALSE(none.full || none.differential || none.log);
        EXPECT_TRUE(none.logBackupDue());
    }
}

struct DueCase {
    const char* what;
    std::string model;
    std::optional<std::string> lastLog;
    std::string now;
    bool due;
};

void PrintTo(const DueCase& c, std::ostream* os) { *os << c.what; }

class LogBackupDue : public testing::TestWithParam<DueCase> {};

TEST_P(LogBackupDue, WhenAKeptLogHasHadNoBackupForADay)
{
    const DueCase& c = GetParam();
    BackupHistory history;
    history.told = true;
    history.recoveryModel = c.model;
    history.serverTime = c.now;
    if (c.lastLog)
        history.log = LastBackup{*c.lastLog, "l.trn"};
    EXPECT_EQ(history.logBackupDue(), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogBackupDue,
    testing::Values(DueCase{"never backed up", "FULL", std::nullopt, "2026-12-14 02:00:00", true},
                    DueCase{"a minute short of a day", "FULL", "2026-12-13 02:01:00", "2026-12-14 02:00:00", false},
                    DueCase{"a day to the second", "FULL", "2026-12-13 02:00:00", "2026-12-14 02:00:00", true},
                    DueCase{"across a month's end", "FULL", "2026-11-30 23:00:00", "2026-12-02 00:00:00", true},
                    DueCase{"bulk-logged keeps its log too", "BULK_LOGGED", std::nullopt, "2026-12-14 02:00:00", true},
                    DueCase{"simple has no log to back up", "SIMPLE", std::nullopt, "2026-12-14 02:00:00", false},
                    DueCase{"model not known", "", std::nullopt, "2026-12-14 02:00:00", false},
                    DueCase{"server's clock not known", "FULL", std::nullopt, "", false},
                    DueCase{"a date the server never writes", "FULL", "yesterday", "2026-12-14 02:00:00", false}),
    [](const testing::TestParamInfo<DueCase>& param) { return "case" + std::to_string(param.index); });

} // namespace
} // namespace quorvane
