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
    TdsTestServerOptions options = serverWith({"master", "tempdb", "Vendite"});
    options.offlineDatabases = {"Archivio"};
    options.restoringDatabases = {"Vendite"};
    TdsTestServer server(options);
    ServerConnection conn;
    logInTo(conn, server);
    // Neither the offline nor the restoring database is in sp_databases.
    EXPECT_EQ(conn.databaseNames(Unwatched()), (std::vector<std::string>{"master", "tempdb"}));
    const std::vector<ServerDatabase> databases = serverDatabases(conn, Unwatched());
    std::vector<std::string> described;
    for (const ServerDatabase& d : databases)
        described.push_back(d.name + " " + d.state + " " + (d.snapshot ? "snapshot" : "-") + " " +
                            (d.accessible ? "open" : "closed") + " " + d.recoveryModel);
    EXPECT_EQ(described, (std::vector<std::string>{"Archivio OFFLINE - closed FULL", "master ONLINE - open SIMPLE",
                                                   "tempdb ONLINE - open SIMPLE", "Vendite RESTORING - closed FULL"}));
    const auto tempdb = std::find_if(databases.begin(), databases.end(), [](auto& d) { return d.name == "tempdb"; });
    ASSERT_NE(tempdb, databases.end());
    EXPECT_EQ(tempdb->id, kTempdbId);
}

} // namespace
} // namespace quorvane
