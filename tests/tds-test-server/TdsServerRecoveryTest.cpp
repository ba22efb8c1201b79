// Recovery models and the backup chain through the real FreeTDS client: the
// kinds of backup each model and history allows, the log sequence numbers
// that join full, differential and log backups, read back as an
// administrator reads them (RESTORE HEADERONLY, msdb's history,
// sys.databases).

#include "DbLibClient.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace quorvane::test {
namespace {

using Row = std::map<std::string, std::string>;

// Each row of the result as column name -> value ("NULL" for NULL).
std::vector<Row> rowsOf(const DbLibResult& result)
{
    std::vector<Row> rows;
    for (const auto& values : result.rows) {
        Row row;
        for (std::size_t i = 0; i < values.size() && i < result.columnNames.size(); ++i)
            row[result.columnNames[i]] = values[i].value_or("NULL");
        rows.push_back(row);
    }
    return rows;
}

class TdsServerRecoveryTest : public ::testing::Test {
protected:
    DbLibClient connect(const TdsTestServer& server) const
    {
        DbLibClient::Login login;
        login.address = server.address();
        return DbLibClient(login);
    }

    std::string to(const std::string& name) const { return " TO DISK = N'" + dir.file(name) + "'"; }
    // The statement with its TO DISK clause where it says {to}.
    std::string toFile(std::string statement, const std::string& name) const
    {
        const std::size_t at = statement.find("{to}");
        return at == std::string::npos ? statement : statement.replace(at, 4, to(name));
    }

    TempDir dir;
};

struct Refusal {
    const char* name;
    std::vector<std::string> setUp; // statements that must succeed first
    std::string statement; // of database Vendite, to a file of the test's folder
    std::vector<int> messages;
    std::string terminating;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class TdsServerRecoveryRefusal : public TdsServerRecoveryTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TdsServerRecoveryRefusal, SendsTheCauseThen3013WithTheStatementsNameAndWritesNothing)
{
    const Refusal& c = GetParam();
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"Vendite"}};
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    for (const std::string& statement : c.setUp)
        ASSERT_TRUE(client.execute(toFile(statement, "base.bak")).succeeded) << statement;

    DbLibResult result = client.execute(toFile(c.statement, "refused.bak"));

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.numbers(), c.messages);
    ASSERT_FALSE(result.serverMessages.empty());
    EXPECT_EQ(result.serverMessages.back().text, c.terminating);
    EXPECT_EQ(result.serverMessages.front().severity, 16);
    EXPECT_FALSE(std::filesystem::exists(dir.file("refused.bak")));
}

const std::string kLogTerminating = "BACKUP LOG is terminating abnormally.";
const std::string kDatabaseTerminating = "BACKUP DATABASE is terminating abnormally.";

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerRecoveryRefusal,
    ::testing::Values(
        Refusal{"LogOfASimpleDatabase",
                {"ALTER DATABASE [Vendite] SET RECOVERY SIMPLE", "BACKUP DATABASE [Vendite]{to}"},
                "BACKUP LOG [Vendite]{to}",
                {4208, 3013},
                kLogTerminating},
        Refusal{"LogBeforeAnyFullBackup", {}, "BACKUP LOG [Vendite]{to}", {4214, 3013}, kLogTerminating},
        Refusal{"LogAfterTheChainWasBrokenBySimple",
                {"BACKUP DATABASE [Vendite]{to}", "ALTER DATABASE [Vendite] SET RECOVERY SIMPLE",
                 "ALTER DATABASE [Vendite] SET RECOVERY FULL"},
                "BACKUP LOG [Vendite]{to}",
                {4214, 3013},
                kLogTerminating},
        Refusal{"LogAfterACopyOnlyFullOnly",
                {"BACKUP DATABASE [Vendite]{to} WITH COPY_ONLY"},
                "BACKUP LOG [Vendite]{to}",
                {4214, 3013},
                kLogTerminating},
        Refusal{"DifferentialBeforeAnyFullBackup",
                {},
                "BACKUP DATABASE [Vendite]{to} WITH DIFFERENTIAL",
                {3035, 3013},
                kDatabaseTerminating},
        Refusal{"DifferentialOnACopyOnlyFullOnly",
                {"BACKUP DATABASE [Vendite]{to} WITH COPY_ONLY"},
                "BACKUP DATABASE [Vendite]{to} WITH DIFFERENTIAL",
                {3035, 3013},
                kDatabaseTerminating},
        Refusal{"DifferentialCopyOnly",
                {"BACKUP DATABASE [Vendite]{to}"},
                "BACKUP DATABASE [Vendite]{to} WITH DIFFERENTIAL, COPY_ONLY",
                {3031, 3013},
                kDatabaseTerminating},
        Refusal{
            "LogOfMaster", {"BACKUP DATABASE [master]{to}"}, "BACKUP LOG [master]{to}", {4212, 3013}, kLogTerminating},
        Refusal{"DifferentialOfMaster",
                {"BACKUP DATABASE [master]{to}"},
                "BACKUP DATABASE [master]{to} WITH DIFFERENTIAL",
                {3024, 3013},
                kDatabaseTerminating}),
    [](const auto& info) { return std::string(info.param.name); });

// Full, a copy-only full, a differential, two logs, one file: each set's
// numbers join it to the ones before, as RESTORE would check them.
TEST_F(TdsServerRecoveryTest, HeaderOnlyShowsAChainWhoseLogSequenceNumbersJoin)
{
    TdsTestServerOptions options;
    options.databases = {{"Vendite", 500}};
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    const std::string file = to("chain.bak");
    ASSERT_TRUE(client.execute("BACKUP DATABASE [Vendite]" + file + " WITH FORMAT, CHECKSUM").succeeded);
    ASSERT_TRUE(client.execute("BACKUP DATABASE [Vendite]" + to("copy.bak") + " WITH COPY_ONLY").succeeded);
    DbLibResult differential = client.execute("BACKUP DATABASE [Vendite]" + file + " WITH DIFFERENTIAL");
    DbLibResult log = client.execute("BACKUP LOG [Vendite]" + file);
    ASSERT_TRUE(client.execute("BACKUP LOG [Vendite]" + file + " WITH COMPRESSION").succeeded);

    ASSERT_TRUE(differential.succeeded);
    EXPECT_EQ(differential.numbers(), (std::vector<int>{4035, 4035, 3014}));
    EXPECT_EQ(differential.serverMessages[0].text,
              "Processed 50 pages for database 'Vendite', file 'Vendite' on file 2.");
    EXPECT_EQ(differential.serverMessages[2].text.rfind("BACKUP DATABASE WITH DIFFERENTIAL successfully processed 52 "
                                                        "pages in ",
                                                        0),
              0u);
    ASSERT_TRUE(log.succeeded);
    EXPECT_EQ(log.numbers(), (std::vector<int>{4035, 3014}));
    EXPECT_EQ(log.serverMessages[0].text, "Processed 2 pages for database 'Vendite', file 'Vendite_log' on file 3.");
    EXPECT_EQ(log.serverMessages[1].text.rfind("BACKUP LOG successfully processed 2 pages in ", 0), 0u);

    const std::vector<Row> sets =
        rowsOf(client.execute("RESTORE HEADERONLY FROM DISK = N'" + dir.file("chain.bak") + "'"));
    ASSERT_EQ(sets.size(), 4u);
    const Row& full = sets[0];
    const Row& diff = sets[1];
    const Row& log1 = sets[2];
    const Row& log2 = sets[3];
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].at("Position"), std::to_string(i + 1));
        EXPECT_EQ(sets[i].at("DatabaseName"), "Vendite");
        EXPECT_EQ(sets[i].at("RecoveryModel"), "FULL");
        EXPECT_EQ(sets[i].at("IsCopyOnly"), "0");
    }
    EXPECT_EQ(full.at("BackupType"), "1");
    EXPECT_EQ(full.at("BackupTypeDescription"), "DATABASE");
    EXPECT_EQ(full.at("HasBackupChecksums"), "1");
    EXPECT_EQ(full.at("DifferentialBaseLSN"), "NULL");
    EXPECT_EQ(diff.at("BackupType"), "5");
    EXPECT_EQ(diff.at("BackupTypeDescription"), "DATABASE DIFFERENTIAL");
    EXPECT_EQ(diff.at("DifferentialBaseLSN"), full.at("FirstLSN"));
    EXPECT_EQ(diff.at("DatabaseBackupLSN"), full.at("CheckpointLSN"));
    EXPECT_EQ(log1.at("BackupType"), "2");
    EXPECT_EQ(log1.at("BackupTypeDescription"), "TRANSACTION LOG");
    EXPECT_EQ(log1.at("FirstLSN"), full.at("FirstLSN"));
    EXPECT_EQ(log1.at("BeginsLogChain"), "1");
    EXPECT_EQ(log1.at("DatabaseBackupLSN"), full.at("CheckpointLSN"));
    EXPECT_GT(std::stoull(log1.at("LastLSN")), std::stoull(diff.at("LastLSN")));
    EXPECT_EQ(log2.at("FirstLSN"), log1.at("LastLSN"));
    EXPECT_EQ(log2.at("BeginsLogChain"), "0");
    EXPECT_EQ(log2.at("Compressed"), "1");

    const std::vector<Row> history = rowsOf(client.execute(
        "SELECT b.type, b.is_copy_only, f.physical_device_name, f.device_type FROM msdb.dbo.backupset AS b "
        "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
        "WHERE b.database_name = N'Vendite' ORDER BY b.backup_set_id"));
    std::vector<std::string> types;
    for (const Row& row : history)
        types.push_back(row.at("type") + row.at("is_copy_only"));
    EXPECT_EQ(types, (std::vector<std::string>{"D0", "D1", "I0", "L0", "L0"}));
    EXPECT_EQ(history[1].at("physical_device_name"), dir.file("copy.bak"));
    EXPECT_EQ(history[1].at("device_type"), "2");
}

TEST_F(TdsServerRecoveryTest, HistoryGivesTheLatestOfEachKindAndHonoursItsConditions)
{
    TdsTestServerOptions options;
    options.databases = {{"Vendite"}, {"Acquisti"}};
    TdsTestServer server(options);
    DbLibClient client = connect(server);
    for (const char* statement :
         {"BACKUP DATABASE [Vendite]{to}", "BACKUP LOG [Vendite]{to}", "BACKUP LOG [Vendite]{to}",
          "BACKUP DATABASE [Vendite]{to} WITH DIFFERENTIAL", "BACKUP DATABASE [Acquisti]{to}"})
        ASSERT_TRUE(client.execute(toFile(statement, "all.bak")).succeeded) << statement;

    DbLibResult latest = client.execute(
        "SELECT b.type, MAX(b.backup_finish_date) AS last, MAX(b.backup_set_id) AS id FROM msdb.dbo.backupset b "
        "WHERE b.database_name = N'vendite' AND b.type IN ('D', 'I', 'L') AND b.is_snapshot = 0 GROUP BY b.type "
        "ORDER BY b.type");
    DbLibResult notFull = client.execute("SELECT TOP 1 b.position FROM msdb.dbo.backupset b "
                                         "WHERE b.type <> 'D' ORDER BY b.backup_set_id DESC");

    ASSERT_TRUE(latest.succeeded);
    EXPECT_EQ(latest.columnNames, (std::vector<std::string>{"type", "last", "id"}));
    std::vector<std::string> kinds;
    for (const Row& row : rowsOf(latest))
        kinds.push_back(row.at("type") + row.at("id"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"D1", "I4", "L3"}));
    ASSERT_TRUE(notFull.succeeded);
    EXPECT_EQ(rowsOf(notFull), (std::vector<Row>{{{"position", "4"}}}));
}

// A database takes model's recovery model when it is created or listed at
// start: SIMPLE on Express, FULL elsewhere; master, msdb and tempdb are
// always SIMPLE, and ALTER DATABASE model changes what later ones get.
TEST_F(TdsServerRecoveryTest, DatabasesTakeTheModelDatabasesRecoveryModel)
{
    for (const char* edition : {"express", "standard"}) {
        TdsTestServerOptions options;
        options.edition = edition;
        options.databases = {{"master"}, {"model"}, {"msdb"}, {"tempdb"}, {"Vendite"}};
        TdsTestServer server(options);
        DbLibClient client = connect(server);
        ASSERT_TRUE(client.execute("CREATE DATABASE [Nuovo]").succeeded);
        ASSERT_TRUE(client.execute("ALTER DATABASE model SET RECOVERY BULK_LOGGED").succeeded);
        ASSERT_TRUE(client.execute("CREATE DATABASE Dopo").succeeded);

        std::map<std::string, std::string> models;
        for (const Row& row :
             rowsOf(client.execute("SELECT name, recovery_model_desc FROM sys.databases ORDER BY name")))
            models[row.at("name")] = row.at("recovery_model_desc");

        const std::string model = std::string(edition) == "express" ? "SIMPLE" : "FULL";
        EXPECT_EQ(models, (std::map<std::string, std::string>{{"master", "SIMPLE"},
                                                              {"model", "BULK_LOGGED"},
                                                              {"msdb", "SIMPLE"},
                                                              {"tempdb", "SIMPLE"},
                                                              {"Vendite", model},
                                                              {"Nuovo", model},
                                                              {"Dopo", "BULK_LOGGED"}}))
            << edition;
    }
}

TEST_F(TdsServerRecoveryTest, SysDatabasesAnswersTheColumnsAskedForInTheirOrder)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"Vendite"}, {"Archivio"}};
    options.offlineDatabases = {"Archivio"};
    TdsTestServer server(options);
    DbLibClient client = connect(server);

    DbLibResult result =
        client.execute("SELECT d.name, d.database_id AS id, d.state_desc, d.recovery_model_desc, d.source_database_id, "
                       "HAS_DBACCESS(d.name) AS access FROM sys.databases AS d ORDER BY d.name");

    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(result.columnNames, (std::vector<std::string>{"name", "id", "state_desc", "recovery_model_desc",
                                                            "source_database_id", "access"}));
    const std::vector<std::vector<std::optional<std::string>>> expected = {
        {"Archivio", "6", "OFFLINE", "FULL", std::nullopt, "0"},
        {"master", "1", "ONLINE", "SIMPLE", std::nullopt, "1"},
        {"Vendite", "5", "ONLINE", "FULL", std::nullopt, "1"},
    };
    EXPECT_EQ(result.rows, expected);
}

struct Change {
    const char* name;
    std::string statement;
    std::vector<int> messages; // empty: it succeeds
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class TdsServerDatabaseChange : public TdsServerRecoveryTest, public ::testing::WithParamInterface<Change> {};

TEST_P(TdsServerDatabaseChange, AnswersAsSqlServerDoes)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"Vendite"}};
    TdsTestServer server(options);
    DbLibClient client = connect(server);

    DbLibResult result = client.execute(GetParam().statement);

    EXPECT_EQ(result.succeeded, GetParam().messages.empty());
    EXPECT_EQ(result.numbers(), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerDatabaseChange,
    ::testing::Values(Change{"CreateExisting", "CREATE DATABASE [vendite]", {1801}},
                      Change{"DropMissing", "DROP DATABASE Nessuno", {3701}},
                      Change{"DropMissingIfExists", "DROP DATABASE IF EXISTS Nessuno", {}},
                      Change{"DropSystem", "DROP DATABASE master", {3708}},
                      Change{"AlterMissing", "ALTER DATABASE Nessuno SET RECOVERY FULL", {5011, 5069}},
                      Change{"AlterWithRollback", "ALTER DATABASE Vendite SET OFFLINE WITH ROLLBACK IMMEDIATE", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TdsServerRecoveryTest, CreatedAndDroppedDatabasesComeAndGoAndKeepTheirHistory)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}};
    TdsTestServer server(options);
    DbLibClient client = connect(server);

    ASSERT_TRUE(client.execute("CREATE DATABASE [Nuovo db]").succeeded);
    ASSERT_TRUE(client.execute("BACKUP DATABASE [Nuovo db]" + to("n.bak")).succeeded);
    ASSERT_TRUE(client.execute("DROP DATABASE [Nuovo db]").succeeded);

    EXPECT_FALSE(client.execute("BACKUP DATABASE [Nuovo db]" + to("again.bak")).succeeded);
    EXPECT_EQ(rowsOf(client.execute("SELECT name FROM sys.databases")), (std::vector<Row>{{{"name", "master"}}}));
    EXPECT_EQ(rowsOf(client.execute("SELECT b.database_name FROM msdb.dbo.backupset b")),
              (std::vector<Row>{{{"database_name", "Nuovo db"}}}));
}

} // namespace
} // namespace quorvane::test
