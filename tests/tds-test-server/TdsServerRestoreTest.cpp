// Restores, test restores and retention as the server's side of them:
// RESTORE DATABASE and LOG with their checks and messages, FILELISTONLY, the
// restoring state, DBCC CHECKDB, restorehistory, and xp_delete_file on
// backups made with the server's clock set back.

#include "DbLibClient.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>

namespace quorvane::test {
namespace {

class TdsServerRestoreTest : public ::testing::Test {
protected:
    TdsServerRestoreTest()
    {
        options.databases = {{"master"}, {"Vendite", 400}, {"Acquisti"}};
        options.dataFolder = "/data/";
        options.logFolder = "/logs/";
    }

    DbLibClient connect(const TdsTestServer& server) const
    {
        DbLibClient::Login login;
        login.address = server.address();
        return DbLibClient(login);
    }

    // The statement with {dir} standing for the test's folder.
    std::string in(std::string statement) const
    {
        for (std::size_t at = statement.find("{dir}"); at != std::string::npos; at = statement.find("{dir}"))
            statement.replace(at, 5, dir.path().string());
        return statement;
    }

    TdsTestServerOptions options;
    TempDir dir;
};

TEST_F(TdsServerRestoreTest, RestoredUnderANewNameWithItsFilesMovedItIsListedAndBackedUpAgain)
{
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    ASSERT_TRUE(client.execute(in("BACKUP DATABASE Vendite TO DISK = N'{dir}/v.bak' WITH FORMAT")).succeeded);

    DbLibResult folders = client.execute("SELECT SERVERPROPERTY('InstanceDefaultDataPath') AS data, "
                                         "SERVERPROPERTY('InstanceDefaultLogPath') AS log");
    DbLibResult files = client.execute(in("RESTORE FILELISTONLY FROM DISK = N'{dir}/v.bak'"));
    DbLibResult restore = client.execute(in("RESTORE DATABASE [Vendite_ripristino] FROM DISK = N'{dir}/v.bak' WITH "
                                            "MOVE N'Vendite' TO N'/data/Vendite_ripristino.mdf', "
                                            "MOVE N'Vendite_log' TO N'/logs/Vendite_ripristino_log.ldf', STATS = 50"));

    EXPECT_EQ(folders.rows, (std::vector<std::vector<std::optional<std::string>>>{{"/data/", "/logs/"}}));
    ASSERT_TRUE(files.succeeded);
    EXPECT_EQ(std::vector<std::string>(files.columnNames.begin(), files.columnNames.begin() + 7),
              (std::vector<std::string>{"LogicalName", "PhysicalName", "Type", "FileGroupName", "Size", "MaxSize",
                                        "FileID"}));
    const std::vector<std::vector<std::optional<std::string>>> listed = {
        {"Vendite", "/data/Vendite.mdf", "D", "PRIMARY"}, {"Vendite_log", "/logs/Vendite_log.ldf", "L", std::nullopt}};
    ASSERT_EQ(files.rows.size(), 2u);
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(std::vector<std::optional<std::string>>(files.rows[i].begin(), files.rows[i].begin() + 4), listed[i]);
    ASSERT_TRUE(restore.succeeded);
    EXPECT_EQ(restore.numbers(), (std::vector<int>{3211, 4035, 4035, 3014}));
    EXPECT_EQ(restore.serverMessages[1].text,
              "Processed 400 pages for database 'Vendite_ripristino', file 'Vendite' on file 1.");
    EXPECT_EQ(restore.serverMessages[3].text.rfind("RESTORE DATABASE successfully processed 402 pages in ", 0), 0u);

    EXPECT_EQ(client.execute("EXEC sp_databases").firstColumn(),
              (std::vector<std::string>{"Acquisti", "master", "Vendite", "Vendite_ripristino"}));
    EXPECT_TRUE(client.execute(in("BACKUP DATABASE Vendite_ripristino TO DISK = N'{dir}/r.bak'")).succeeded);
    EXPECT_TRUE(client.execute("BACKUP LOG Vendite_ripristino TO DISK = N'" + dir.file("r.trn") + "'").succeeded);
    DbLibResult history = client.execute("SELECT r.destination_database_name, r.restore_type, r.backup_set_id "
                                         "FROM msdb.dbo.restorehistory AS r");
    EXPECT_EQ(history.rows, (std::vector<std::vector<std::optional<std::string>>>{{"Vendite_ripristino", "D", "1"}}));
}

struct Refusal {
    const char* name;
    std::vector<std::string> setUp; // must succeed; {dir} is the test's folder
    std::string statement;
    std::vector<int> messages;
    const char* terminating;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class TdsServerRestoreRefusal : public TdsServerRestoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TdsServerRestoreRefusal, SaysWhyThen3013AndLeavesTheCatalogAsItWas)
{
    const Refusal& c = GetParam();
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    for (const std::string& statement : c.setUp)
        ASSERT_TRUE(client.execute(in(statement)).succeeded) << statement;
    const DbLibResult before = client.execute("SELECT name, state_desc FROM sys.databases");

    DbLibResult result = client.execute(in(c.statement));

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.numbers(), c.messages);
    ASSERT_FALSE(result.serverMessages.empty());
    EXPECT_EQ(result.serverMessages.back().text, c.terminating);
    EXPECT_EQ(client.execute("SELECT name, state_desc FROM sys.databases").rows, before.rows);
}

const std::string kFull = "BACKUP DATABASE Vendite TO DISK = N'{dir}/v.bak' WITH FORMAT";
const char* kRestoreDatabase = "RESTORE DATABASE is terminating abnormally.";
const char* kRestoreLog = "RESTORE LOG is terminating abnormally.";

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerRestoreRefusal,
    ::testing::Values(
        Refusal{"AnotherDatabasesBackup",
                {kFull},
                "RESTORE DATABASE Acquisti FROM DISK = N'{dir}/v.bak'",
                {3154, 3013},
                kRestoreDatabase},
        Refusal{"TailOfTheLogNotBackedUp",
                {kFull},
                "RESTORE DATABASE Vendite FROM DISK = N'{dir}/v.bak'",
                {3159, 3013},
                kRestoreDatabase},
        Refusal{"FilesOfAnotherDatabase",
                {kFull},
                "RESTORE DATABASE Copia FROM DISK = N'{dir}/v.bak'",
                {3156, 3156, 3119, 3013},
                kRestoreDatabase},
        Refusal{"MoveOfAFileTheBackupLacks",
                {kFull},
                "RESTORE DATABASE Copia FROM DISK = N'{dir}/v.bak' WITH MOVE N'Altro' TO N'/data/x.mdf'",
                {3234, 3013},
                kRestoreDatabase},
        Refusal{"LogOntoAnOnlineDatabase",
                {kFull, "BACKUP LOG Vendite TO DISK = N'{dir}/v.trn' WITH FORMAT"},
                "RESTORE LOG Vendite FROM DISK = N'{dir}/v.trn'",
                {3117, 3013},
                kRestoreLog},
        Refusal{"DifferentialOnAnotherFull",
                {kFull, "BACKUP DATABASE Vendite TO DISK = N'{dir}/d.bak' WITH DIFFERENTIAL, FORMAT",
                 "BACKUP DATABASE Vendite TO DISK = N'{dir}/v2.bak' WITH FORMAT",
                 "BACKUP DATABASE Vendite TO DISK = N'{dir}/d2.bak' WITH DIFFERENTIAL, FORMAT",
                 "RESTORE DATABASE Vendite FROM DISK = N'{dir}/v.bak' WITH REPLACE, NORECOVERY"},
                "RESTORE DATABASE Vendite FROM DISK = N'{dir}/d2.bak' WITH NORECOVERY",
                {3136, 3013},
                kRestoreDatabase},
        Refusal{"LogThatSkipsOne",
                {kFull, "BACKUP LOG Vendite TO DISK = N'{dir}/l1.trn' WITH FORMAT",
                 "BACKUP LOG Vendite TO DISK = N'{dir}/l2.trn' WITH FORMAT",
                 "RESTORE DATABASE Vendite FROM DISK = N'{dir}/v.bak' WITH REPLACE, NORECOVERY"},
                "RESTORE LOG Vendite FROM DISK = N'{dir}/l2.trn'",
                {4305, 3013},
                kRestoreLog},
        Refusal{"LogTooEarly",
                {kFull, "BACKUP LOG Vendite TO DISK = N'{dir}/l1.trn' WITH FORMAT",
                 "RESTORE DATABASE Vendite FROM DISK = N'{dir}/v.bak' WITH REPLACE, NORECOVERY",
                 "RESTORE LOG Vendite FROM DISK = N'{dir}/l1.trn' WITH NORECOVERY"},
                "RESTORE LOG Vendite FROM DISK = N'{dir}/l1.trn'",
                {4326, 3013},
                kRestoreLog},
        Refusal{"StopAtOnASimpleDatabasesBackup",
                {"ALTER DATABASE Acquisti SET RECOVERY SIMPLE",
                 "BACKUP DATABASE Acquisti TO DISK = N'{dir}/a.bak' WITH FORMAT"},
                "RESTORE DATABASE Acquisti FROM DISK = N'{dir}/a.bak' WITH REPLACE, STOPAT = N'2030-01-01 00:00'",
                {3145, 3013},
                kRestoreDatabase},
        Refusal{"MissingFile",
                {},
                "RESTORE DATABASE Vendite FROM DISK = N'{dir}/none.bak' WITH REPLACE",
                {3201, 3013},
                kRestoreDatabase}),
    [](const auto& info) { return std::string(info.param.name); });

// A tail-log backup WITH NORECOVERY leaves the database restoring; the full
// backup, then the logs, bring it back, and the catalog says where it is.
TEST_F(TdsServerRestoreTest, AChainRestoresOverTheDatabaseThroughTheRestoringState)
{
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    for (const char* statement : {"BACKUP DATABASE Vendite TO DISK = N'{dir}/v.bak' WITH FORMAT",
                                  "BACKUP DATABASE Vendite TO DISK = N'{dir}/d.bak' WITH DIFFERENTIAL, FORMAT",
                                  "BACKUP LOG Vendite TO DISK = N'{dir}/tail.trn' WITH FORMAT, NORECOVERY"})
        ASSERT_TRUE(client.execute(in(statement)).succeeded) << statement;
    auto state = [&] {
        return client.execute("SELECT state_desc FROM sys.databases").rows.at(1).at(0).value_or("NULL");
    };
    const std::string afterTail = state();

    ASSERT_TRUE(client.execute(in("RESTORE DATABASE Vendite FROM DISK = N'{dir}/v.bak' WITH NORECOVERY")).succeeded);
    ASSERT_TRUE(client.execute(in("RESTORE DATABASE Vendite FROM DISK = N'{dir}/d.bak' WITH NORECOVERY")).succeeded);
    DbLibResult log = client.execute(in("RESTORE LOG Vendite FROM DISK = N'{dir}/tail.trn' WITH NORECOVERY"));
    const std::string restoring = state();
    DbLibResult recovered = client.execute("RESTORE DATABASE Vendite WITH RECOVERY");
    DbLibResult again = client.execute("RESTORE DATABASE Vendite WITH RECOVERY");

    EXPECT_EQ(afterTail, "RESTORING");
    ASSERT_TRUE(log.succeeded);
    EXPECT_EQ(log.serverMessages.at(0).text, "Processed 2 pages for database 'Vendite', file 'Vendite_log' on file 1.");
    EXPECT_EQ(log.serverMessages.at(1).text.rfind("RESTORE LOG successfully processed 2 pages", 0), 0u);
    EXPECT_EQ(restoring, "RESTORING");
    EXPECT_TRUE(recovered.succeeded);
    EXPECT_EQ(state(), "ONLINE");
    EXPECT_EQ(again.numbers(), (std::vector<int>{3153, 3013}));
    EXPECT_EQ(client.execute("SELECT r.restore_type FROM msdb.dbo.restorehistory r").firstColumn(),
              (std::vector<std::string>{"D", "I", "L"}));
}

TEST_F(TdsServerRestoreTest, ARestoreCancelledHalfWayLeavesTheDatabaseRestoringUntilDropped)
{
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    ASSERT_TRUE(client.execute(in("BACKUP DATABASE Vendite TO DISK = N'{dir}/v.bak' WITH FORMAT")).succeeded);
    server.setBackupDelay(std::chrono::seconds(30));
    const std::size_t sent = server.batches().size();
    ASSERT_TRUE(client.send(in("RESTORE DATABASE Copia FROM DISK = N'{dir}/v.bak' WITH MOVE N'Vendite' TO "
                               "N'/data/c.mdf', MOVE N'Vendite_log' TO N'/logs/c.ldf'")));
    ASSERT_TRUE(server.waitForBatches(sent + 1, std::chrono::seconds(10)));
    ASSERT_TRUE(client.cancel());
    server.setBackupDelay(std::chrono::milliseconds(0));

    DbLibResult states = client.execute("SELECT name, state_desc FROM sys.databases");
    EXPECT_NE(std::find(states.rows.begin(), states.rows.end(),
                        std::vector<std::optional<std::string>>{"Copia", "RESTORING"}),
              states.rows.end());
    EXPECT_EQ(client.execute("DBCC CHECKDB (Copia) WITH NO_INFOMSGS").numbers(), (std::vector<int>{927}));
    EXPECT_TRUE(client.execute("DROP DATABASE Copia").succeeded);
    EXPECT_EQ(client.execute("SELECT name FROM sys.databases").firstColumn(),
              (std::vector<std::string>{"master", "Vendite", "Acquisti"}));
}

TEST_F(TdsServerRestoreTest, CheckDbIsQuietOnASoundDatabaseAndReportsDamageEvenAfterARestore)
{
    options.damagedDatabases = {"Acquisti"};
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    ASSERT_TRUE(client.execute(in("BACKUP DATABASE Acquisti TO DISK = N'{dir}/a.bak' WITH FORMAT")).succeeded);
    ASSERT_TRUE(client
                    .execute(in("RESTORE DATABASE Prova FROM DISK = N'{dir}/a.bak' WITH MOVE N'Acquisti' TO "
                                "N'/data/p.mdf', MOVE N'Acquisti_log' TO N'/logs/p.ldf'"))
                    .succeeded);

    DbLibResult talkative = client.execute("DBCC CHECKDB (Vendite)");
    DbLibResult quiet = client.execute("DBCC CHECKDB (N'Vendite') WITH NO_INFOMSGS");
    DbLibResult damaged = client.execute("DBCC CHECKDB (Prova) WITH NO_INFOMSGS, ALL_ERRORMSGS");

    EXPECT_EQ(talkative.numbers(), (std::vector<int>{8989, 2528}));
    EXPECT_EQ(talkative.serverMessages.at(0).text,
              "CHECKDB found 0 allocation errors and 0 consistency errors in database 'Vendite'.");
    EXPECT_TRUE(quiet.succeeded);
    EXPECT_TRUE(quiet.serverMessages.empty());
    EXPECT_FALSE(damaged.succeeded);
    EXPECT_EQ(damaged.numbers(), (std::vector<int>{8939, 8989, 8958}));
    EXPECT_EQ(damaged.serverMessages.at(0).severity, 16);
    EXPECT_EQ(damaged.serverMessages.at(1).text,
              "CHECKDB found 0 allocation errors and 1 consistency errors in database 'Prova'.");
}

// Backups made with the server's clock set back are old in the history and
// in their files; the maintenance cleanup deletes only backups older than
// its cut-off, of its extension, and nothing that is not a backup.
TEST_F(TdsServerRestoreTest, DeleteFileRemovesOnlyOldBackupsOfTheExtensionAsked)
{
    options.clockOffset = std::chrono::hours(-24 * 10);
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    std::filesystem::create_directory(dir.path() / "sub");
    ASSERT_TRUE(client.execute(in("BACKUP DATABASE Vendite TO DISK = N'{dir}/old.bak'")).succeeded);
    ASSERT_TRUE(client.execute(in("BACKUP DATABASE Vendite TO DISK = N'{dir}/sub/old.bak'")).succeeded);
    ASSERT_TRUE(client.execute(in("BACKUP LOG Vendite TO DISK = N'{dir}/old.trn'")).succeeded);
    server.changeFaults([](TdsFaults& f) { f.clockOffset = std::chrono::seconds(0); });
    ASSERT_TRUE(client.execute(in("BACKUP DATABASE Vendite TO DISK = N'{dir}/new.bak'")).succeeded);
    std::ofstream(dir.file("notes.bak")) << "not a backup\n";
    const std::time_t fiveDaysAgo = std::time(nullptr) - 5 * 86400;
    char cutOff[32];
    std::strftime(cutOff, sizeof cutOff, "%Y-%m-%dT%H:%M:%S", std::localtime(&fiveDaysAgo));

    DbLibResult dates =
        client.execute("SELECT b.backup_finish_date FROM msdb.dbo.backupset b ORDER BY b.backup_set_id");
    DbLibResult cleanup =
        client.execute(in("EXECUTE master.dbo.xp_delete_file 0, N'{dir}', N'bak', N'") + cutOff + "'");
    DbLibResult missing = client.execute(in("EXEC xp_delete_file 0, N'{dir}/none', N'bak', N'") + cutOff + "'");

    ASSERT_EQ(dates.rows.size(), 4u);
    EXPECT_NE(dates.rows[0][0], dates.rows[3][0]);
    EXPECT_TRUE(cleanup.succeeded);
    EXPECT_FALSE(std::filesystem::exists(dir.file("old.bak")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/old.bak")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("old.trn")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.bak")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("notes.bak")));
    EXPECT_EQ(missing.numbers(), (std::vector<int>{22049}));
    EXPECT_EQ(missing.serverMessages.at(0).text, "xp_delete_file() returned error 3, 'The system cannot find the path "
                                                 "specified.'");
    ASSERT_TRUE(client.execute(in("EXEC xp_delete_file 0, N'{dir}', N'bak', N'") + cutOff + "', 1").succeeded);
    EXPECT_FALSE(std::filesystem::exists(dir.file("sub/old.bak")));
}

} // namespace
} // namespace quorvane::test
