// What a restore reads from the server before it restores anything, through
// the real FreeTDS against the TDS test server: the history's sets with
// their log sequence numbers, a backup's files and header, and the server's
// default folders.

#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "errors/DatabaseError.h"
#include "server/BackupFileList.h"
#include "server/BackupHeaders.h"
#include "server/BackupSets.h"
#include "server/DatabaseDrop.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/ServerFolders.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace test;

// Each test gets its own temporary folder, connection and monitor. The server is a local of the
// test body because its options differ per test, so it is gone before the fixture's connection is.
class RestoreReadsTest : public testing::Test {
protected:
    // Only sets the login: no test here calls connect, so the first statement or read that follows
    // has to open the connection.
    void open(const TdsTestServer& server) { connection_.apply({server.address(), 0, "sa", Secret("secret"), {}}); }
    void run(const std::string& sql) { connection_.query(sql, monitor_); }

    TempDir disk_;
    ServerConnection connection_;
    WorkMonitor monitor_;
};

TEST_F(RestoreReadsTest, TheHistoryGivesEachSetWithLogSequenceNumbersThatJoin)
{
    TdsTestServer server(serverWith({"master", "Vendite", "Altro"}));
    open(server);
    const std::string full = disk_.file("full.bak");
    run("BACKUP DATABASE [Vendite] TO DISK = N'" + full + "' WITH FORMAT, CHECKSUM");
    run("BACKUP DATABASE [Altro] TO DISK = N'" + disk_.file("altro.bak") + "' WITH FORMAT");
    run("BACKUP DATABASE [Vendite] TO DISK = N'" + disk_.file("diff.bak") + "' WITH DIFFERENTIAL, FORMAT");
    run("BACKUP LOG [Vendite] TO DISK = N'" + disk_.file("log.trn") + "' WITH FORMAT");

    const std::vector<BackupSetRecord> sets = backupSetsOf(connection_, "Vendite", monitor_);

    // Four backups ran but only three are of Vendite, so a query that did not filter by database
    // would give 4 here. The indexes below rely on the sets coming in the order the backups ran.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].kind, BackupKind::Full);
    EXPECT_EQ(sets[1].kind, BackupKind::Differential);
    EXPECT_EQ(sets[2].kind, BackupKind::Log);
    EXPECT_EQ(sets[0].files, std::vector<std::string>{full});
    EXPECT_TRUE(sets[0].checksums);
    EXPECT_FALSE(sets[1].checksums);
    // The differential names the checkpoint of the full backup it builds on, and this equality is
    // what ties the two together.
    EXPECT_EQ(sets[1].databaseBackupLsn, sets[0].checkpointLsn);
    // The log has to start no later than the full backup ends, or there would be a gap between
    // them, and it has to reach past the differential to add anything to it.
    EXPECT_LE(sets[2].firstLsn, sets[0].lastLsn);
    EXPECT_LT(sets[1].lastLsn, sets[2].lastLsn);
    // Nineteen characters is the length of a moment such as 2026-12-14 10:30:00, where text order
    // is time order. Equality is allowed below because quick backups can finish within the same
    // second.
    EXPECT_EQ(sets[0].finished.size(), 19u);
    EXPECT_LE(sets[0].finished, sets[2].finished);
}

TEST_F(RestoreReadsTest, ABackupTellsItsDatabaseKindAndFilesAndTheServerItsFolders)
{
    TdsTestServerOptions options = serverWith({"master", "Vendite"});
    // Different drives for data and log, so that swapped folders would show.
    options.dataFolder = "D:\\Data\\";
    options.logFolder = "L:\\Log\\";
    TdsTestServer server(options);
    open(server);
    const std::string file = disk_.file("v.bak");
    run("BACKUP DATABASE [Vendite] TO DISK = N'" + file + "' WITH FORMAT, CHECKSUM");

    const std::vector<BackupSetInFile> headers = backupHeaders(connection_, file, monitor_);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].database, "Vendite");
    EXPECT_EQ(headers[0].kind, BackupKind::Full);
    EXPECT_EQ(headers[0].position, 1);
    EXPECT_TRUE(headers[0].checksums);

    const std::vector<BackedUpFile> files = backupFileList(connection_, file, 1, monitor_);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].logicalName, "Vendite");
    EXPECT_FALSE(files[0].isLog());
    EXPECT_EQ(files[0].fileId, 1);
    EXPECT_TRUE(files[1].isLog());

    const DefaultFolders folders = defaultFolders(connection_, monitor_);
    EXPECT_EQ(folders.data, "D:\\Data\\");
    EXPECT_EQ(folders.log, "L:\\Log\\");
}

TEST_F(RestoreReadsTest, AMissingFileIsTheServersRefusalAndADroppedDatabaseIsGone)
{
    TdsTestServer server(serverWith({"master", "Vendite"}));
    open(server);
    // Caught by hand because the error's kind and the report's number matter here, not just its
    // message.
    try {
        backupFileList(connection_, disk_.file("none.bak"), 1, monitor_);
        FAIL() << "a file that is not there was read";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::ServerReport);
        // Stops the test before front() is called on an empty list, which would be undefined.
        ASSERT_FALSE(e.failure().reports.empty());
        EXPECT_EQ(e.failure().reports.front().number, 3201);
    }
    dropDatabase(connection_, "Vendite", monitor_);
    EXPECT_FALSE(databaseNamed(serverDatabases(connection_, monitor_), "Vendite"));
}

} // namespace
} // namespace quorvane
