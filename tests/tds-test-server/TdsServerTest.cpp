#include "DbLibClient.h"
#include "DbLibError.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <thread>

namespace quorvane::test {
namespace {

std::string fileContent(const std::string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Quoting as T-SQL wants it, done here independently of the server's reader.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string backupStatement(const std::string& database, const std::string& path)
{
    return "BACKUP DATABASE [" + replaceAll(database, "]", "]]") + "] TO DISK = N'" + replaceAll(path, "'", "''") +
           "' WITH FORMAT";
}

// Replaces each decimal with exactly three places ("0.015") by "#", the way
// SQL Server prints durations and rates, so the rest can be compared exactly.
std::string maskThreeDecimals(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        bool decimals = end > i && end + 3 < text.size() && text[end] == '.' &&
                        std::isdigit(static_cast<unsigned char>(text[end + 1])) &&
                        std::isdigit(static_cast<unsigned char>(text[end + 2])) &&
                        std::isdigit(static_cast<unsigned char>(text[end + 3])) &&
                        (end + 4 == text.size() || !std::isdigit(static_cast<unsigned char>(text[end + 4])));
        if (decimals) {
            out += '#';
            i = end + 4;
        } else if (end > i) {
            out.append(text, i, end - i);
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

class TdsServerTest : public ::testing::Test {
protected:
    DbLibClient::Login login(const TdsTestServer& server, std::string password = "secret") const
    {
        DbLibClient::Login l;
        l.address = server.address();
        l.password = std::move(password);
        return l;
    }

    TempDir dir;
};

TEST_F(TdsServerTest, LoginReportsContextChangesAtSeverityZeroAndIsRecorded)
{
    TdsTestServer server;
    DbLibClient client(login(server));

    const DbLibResult& result = client.loginResult();
    ASSERT_EQ(result.messages(5701).size(), 1u);
    EXPECT_EQ(result.messages(5701)[0].text, "Changed database context to 'master'.");
    EXPECT_EQ(result.messages(5701)[0].severity, 0);
    ASSERT_EQ(result.messages(5703).size(), 1u);
    EXPECT_EQ(result.messages(5703)[0].text, "Changed language setting to us_english.");
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
    EXPECT_EQ(server.connectionsAccepted(), 1u);
}

TEST_F(TdsServerTest, SpDatabasesListsTheDefaultDatabasesInOrder)
{
    TdsTestServer server;
    DbLibClient client(login(server));

    DbLibResult result = client.execute("exec sp_databases");

    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(result.columnNames, (std::vector<std::string>{"DATABASE_NAME", "DATABASE_SIZE", "REMARKS"}));
    EXPECT_EQ(result.firstColumn(), (std::vector<std::string>{"master", "model", "msdb", "tempdb"}));
    for (const auto& row : result.rows) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_GT(std::stoi(row[1].value()), 0);
        EXPECT_FALSE(row[2].has_value());
    }
}

// sp_databases sorts by name under the server's collation, which ignores
// case; sys.databases keeps the order they were made in.
TEST_F(TdsServerTest, ConfiguredDatabasesReplaceTheDefaultsAndAreListedInNameOrder)
{
    TdsTestServerOptions options;
    options.databases = {{"Zeta", 100}, {"alpha", 200}, {"Città", 300}};
    TdsTestServer server(options);
    DbLibClient client(login(server));

    DbLibResult result = client.execute("exec sp_databases");

    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(result.firstColumn(), (std::vector<std::string>{"alpha", "Città", "Zeta"}));
    EXPECT_EQ(result.rows[0][1], "1600"); // 200 pages of 8 KB
    EXPECT_EQ(client.execute("SELECT name FROM sys.databases").firstColumn(),
              (std::vector<std::string>{"Zeta", "alpha", "Città"}));
}

// A test rewrites the file while a client stays connected: the next listing
// and the next backup see the new list, Windows line ends and blank lines
// included.
TEST_F(TdsServerTest, DatabasesFromAFileAreReadAgainAtEveryListing)
{
    const std::string names = dir.file("databases.txt");
    std::ofstream(names) << "Zeta\nAlpha\n";
    TdsTestServerOptions options;
    options.databasesFile = names;
    TdsTestServer server(options);
    DbLibClient client(login(server));

    EXPECT_EQ(client.execute("exec sp_databases").firstColumn(), (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_FALSE(client.execute(backupStatement("Nuovo", dir.file("n.bak"))).succeeded);

    std::ofstream(names) << "Zeta\r\n\r\nAlpha\r\nNuovo\r\n";
    EXPECT_EQ(client.execute("exec sp_databases").firstColumn(), (std::vector<std::string>{"Alpha", "Nuovo", "Zeta"}));
    EXPECT_TRUE(client.execute(backupStatement("Nuovo", dir.file("n.bak"))).succeeded);

    std::filesystem::remove(names);
    DbLibResult none = client.execute("exec sp_databases");
    EXPECT_TRUE(none.succeeded);
    EXPECT_TRUE(none.rows.empty());
}

TEST_F(TdsServerTest, SetUpStatementsAnswerWithoutRowsOrErrors)
{
    TdsTestServer server;
    DbLibClient client(login(server));

    for (const char* sql : {"set textsize 2147483647 set quoted_identifier on",
                            "SET TRANSACTION ISOLATION LEVEL READ COMMITTED", "if @@trancount > 0 rollback"}) {
        DbLibResult result = client.execute(sql);
        EXPECT_TRUE(result.succeeded) << sql;
        EXPECT_TRUE(result.rows.empty()) << sql;
        EXPECT_TRUE(result.serverMessages.empty()) << sql;
    }
}

TEST_F(TdsServerTest, SelectRowcountGivesTheRowsOfThePreviousStatement)
{
    TdsTestServer server;
    DbLibClient client(login(server));

    client.execute("exec sp_databases");
    DbLibResult afterList = client.execute("select @@rowcount");
    client.execute("set textsize 2147483647");
    DbLibResult afterSet = client.execute("select @@rowcount");

    ASSERT_TRUE(afterList.succeeded);
    EXPECT_EQ(afterList.rows, (std::vector<std::vector<std::optional<std::string>>>{{"4"}}));
    EXPECT_EQ(afterSet.rows, (std::vector<std::vector<std::optional<std::string>>>{{"0"}}));
}

TEST_F(TdsServerTest, BackupWritesTheFileAndReportsPagesAtSeverityZero)
{
    TdsTestServer server;
    DbLibClient client(login(server));
    std::string path = dir.file("master.bak");

    DbLibResult result = client.execute(backupStatement("master", path));

    ASSERT_TRUE(result.succeeded);
    auto processed = result.messages(4035);
    ASSERT_EQ(processed.size(), 2u);
    EXPECT_EQ(processed[0].text, "Processed 360 pages for database 'master', file 'master' on file 1.");
    EXPECT_EQ(processed[1].text, "Processed 2 pages for database 'master', file 'mastlog' on file 1.");
    auto done = result.messages(3014);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(maskThreeDecimals(done[0].text),
              "BACKUP DATABASE successfully processed 362 pages in # seconds (# MB/sec).");
    for (const DbLibMessage& message : result.serverMessages)
        EXPECT_EQ(message.severity, 0) << message.number;
    EXPECT_NE(fileContent(path).find("'master'"), std::string::npos);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.backups()[0].succeeded);
}

// STATS: each step as SQL Server reports it (3211, state 1, its severity 10
// sent as 0),
// the last "100 percent" between the data and the log pages line.
TEST_F(TdsServerTest, BackupWithStatsReportsEachStepBeforeThePagesAndCompletion)
{
    TdsTestServer server;
    server.setBackupDelay(std::chrono::milliseconds(200));
    DbLibClient client(login(server));

    DbLibResult result = client.execute(backupStatement("master", dir.file("stats.bak")) + ", STATS = 30");

    ASSERT_TRUE(result.succeeded);
    std::vector<std::string> seen;
    for (const DbLibMessage& message : result.serverMessages) {
        if (message.number == 3211) {
            EXPECT_EQ(message.severity, 0);
            EXPECT_EQ(message.state, 1);
            seen.push_back(message.text);
        } else {
            seen.push_back(std::to_string(message.number));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"30 percent processed.", "60 percent processed.", "90 percent processed.",
                                              "4035", "100 percent processed.", "4035", "3014"}));
}

struct FailedBackup {
    const char* name;
    const char* database;
    const char* relativePath; // under the test's folder
    std::vector<int> numbers;
    const char* firstText; // with {path} for the full path
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailedBackup& c, std::ostream* os) { *os << c.name; }

class TdsServerFailedBackup : public TdsServerTest, public ::testing::WithParamInterface<FailedBackup> {};

TEST_P(TdsServerFailedBackup, ReportsSqlServersErrorsAtSeverity16AndWritesNothing)
{
    const FailedBackup& c = GetParam();
    TdsTestServer server;
    DbLibClient client(login(server));
    std::string path = dir.file(c.relativePath);

    DbLibResult result = client.execute(backupStatement(c.database, path));

    EXPECT_FALSE(result.succeeded);
    std::vector<int> numbers;
    for (const DbLibMessage& message : result.serverMessages) {
        numbers.push_back(message.number);
        EXPECT_EQ(message.severity, 16);
    }
    EXPECT_EQ(numbers, c.numbers);
    ASSERT_FALSE(result.serverMessages.empty());
    EXPECT_EQ(result.serverMessages[0].text, replaceAll(c.firstText, "{path}", path));
    EXPECT_EQ(result.serverMessages.back().text, "BACKUP DATABASE is terminating abnormally.");
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_FALSE(server.backups()[0].succeeded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerFailedBackup,
    ::testing::Values(
        FailedBackup{"MissingDatabase",
                     "nosuchdb",
                     "x.bak",
                     {911, 3013},
                     "Database 'nosuchdb' does not exist. Make sure that the name is entered correctly."},
        FailedBackup{"UnwritablePath",
                     "master",
                     "missing/dir/x.bak",
                     {3201, 3013},
                     "Cannot open backup device '{path}'. Operating system error 3(The system cannot find the path "
                     "specified.)."},
        FailedBackup{"Tempdb",
                     "tempdb",
                     "t.bak",
                     {3147, 3013},
                     "Backup and restore operations are not allowed on database tempdb."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TdsServerTest, SmuggledSecondStatementIsASyntaxErrorAndNothingRuns)
{
    TdsTestServer server;
    DbLibClient client(login(server));
    std::string path = dir.file("m.bak");

    struct Smuggled {
        std::string sql;
        std::string text;
    };
    for (const Smuggled& c : {
             Smuggled{backupStatement("master", path) + "; DROP DATABASE master", "Incorrect syntax near 'DROP'."},
             Smuggled{backupStatement("master", path) + "\nSELECT 1", "Incorrect syntax near 'SELECT'."},
             // What a client that forgot to double the quote inside a path would send.
             Smuggled{"BACKUP DATABASE [master] TO DISK = N'" + path + "' DROP x --'", "Incorrect syntax near 'DROP'."},
         }) {
        DbLibResult result = client.execute(c.sql);
        EXPECT_FALSE(result.succeeded) << c.sql;
        ASSERT_EQ(result.serverMessages.size(), 1u) << c.sql;
        EXPECT_EQ(result.serverMessages[0].number, 102);
        EXPECT_EQ(result.serverMessages[0].severity, 15);
        EXPECT_EQ(result.serverMessages[0].text, c.text);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(server.backups().empty());
}

TEST_F(TdsServerTest, AwkwardNamesAndPathsArriveIntact)
{
    const std::vector<std::string> names = {"we]ird]]",   "it's",  "with  blanks",
                                            "semi;colon", "Città", "x'; DROP DATABASE y; --"};
    TdsTestServerOptions options;
    for (const std::string& name : names)
        options.databases.push_back({name});
    TdsTestServer server(options);
    DbLibClient client(login(server));

    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string path = dir.file("l'è " + std::to_string(i) + ".bak");
        std::string sql = backupStatement(names[i], path);

        DbLibResult result = client.execute(sql);

        ASSERT_TRUE(result.succeeded) << sql;
        EXPECT_EQ(server.batches().back(), sql);
        ASSERT_EQ(server.backups().size(), i + 1);
        EXPECT_EQ(server.backups().back().database, names[i]);
        EXPECT_EQ(server.backups().back().path, path);
        EXPECT_NE(fileContent(path).find("'" + names[i] + "'"), std::string::npos) << path;
        EXPECT_NE(result.messages(4035).at(0).text.find("database '" + names[i] + "'"), std::string::npos);
    }
}

struct BadLogin {
    const char* user;
    const char* password;
};

void PrintTo(const BadLogin& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.user)); }

class TdsServerBadLogin : public TdsServerTest, public ::testing::WithParamInterface<BadLogin> {};

TEST_P(TdsServerBadLogin, FailsWith18456AndIsRecorded)
{
    TdsTestServer server;
    DbLibClient::Login l = login(server, GetParam().password);
    l.user = GetParam().user;
    try {
        DbLibClient client(l);
        FAIL() << "login accepted";
    } catch (const DbLibError& error) {
        auto failed = error.result().messages(18456);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].severity, 14);
        EXPECT_EQ(failed[0].state, 1);
        EXPECT_EQ(failed[0].text, "Login failed for user '" + std::string(GetParam().user) + "'.");
    }
    EXPECT_EQ(server.refusedUsers(), std::vector<std::string>{GetParam().user});
    EXPECT_TRUE(server.loggedInUsers().empty());
}

INSTANTIATE_TEST_SUITE_P(Logins, TdsServerBadLogin,
                         ::testing::Values(BadLogin{"sa", "wrong"}, BadLogin{"sa", "SECRET"},
                                           BadLogin{"nobody", "secret"}));

TEST_F(TdsServerTest, ConfiguredLoginsReplaceTheDefaultOne)
{
    TdsTestServerOptions options;
    options.logins = {{"backup_op", "pässword"}};
    TdsTestServer server(options);
    DbLibClient::Login l = login(server, "pässword");
    l.user = "backup_op";

    DbLibClient client(l);

    EXPECT_THROW(DbLibClient(login(server)), DbLibError);
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"backup_op"});
}

TEST_F(TdsServerTest, LoginToAMissingDatabaseFailsAsSqlServerDoes)
{
    TdsTestServer server;
    DbLibClient::Login l = login(server);
    l.database = "nosuchdb";
    try {
        DbLibClient client(l);
        FAIL() << "login accepted";
    } catch (const DbLibError& error) {
        ASSERT_EQ(error.result().messages(4060).size(), 1u);
        EXPECT_EQ(error.result().messages(4060)[0].text,
                  "Cannot open database \"nosuchdb\" requested by the login. The login failed.");
        EXPECT_EQ(error.result().messages(18456).size(), 1u);
    }
}

TEST_F(TdsServerTest, ServesSeveralClientsAtOnce)
{
    TdsTestServer server;
    constexpr int kClients = 4;
    // One byte each: the bits of a vector<bool> share words, and the threads
    // would race on them.
    std::vector<char> succeeded(kClients, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            DbLibClient client(login(server));
            succeeded[static_cast<std::size_t>(i)] = static_cast<char>(
                client.execute(backupStatement("msdb", dir.file("c" + std::to_string(i) + ".bak"))).succeeded &&
                client.execute("exec sp_databases").rows.size() == 4);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(succeeded[static_cast<std::size_t>(i)] != 0) << i;
        EXPECT_TRUE(std::filesystem::exists(dir.file("c" + std::to_string(i) + ".bak")));
    }
    EXPECT_EQ(server.connectionsAccepted(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(server.loggedInUsers().size(), static_cast<std::size_t>(kClients));
}

TEST_F(TdsServerTest, RecordsBatchesExactlyAsSentAcrossConnections)
{
    TdsTestServer server;
    const std::vector<std::string> sent = {"exec sp_databases", "  select  @@rowcount\r\n",
                                           "-- Città\nSET TRANSACTION ISOLATION LEVEL READ COMMITTED"};
    for (const std::string& sql : sent) {
        DbLibClient client(login(server));
        client.execute(sql);
    }
    EXPECT_EQ(server.batches(), sent);
    server.clearRecords();
    EXPECT_TRUE(server.batches().empty());
    EXPECT_TRUE(server.loggedInUsers().empty());
    EXPECT_EQ(server.connectionsAccepted(), sent.size());
}

} // namespace
} // namespace quorvane::test
