#include "DbLibClient.h"
#include "Process.h"
#include "TdsServerProcess.h"
#include "TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

const std::string kServer = std::string(QUORVANE_BIN_DIR) + "/tds-test-server";
const std::map<std::string, std::string> kTds74 = {{"TDSVER", "7.4"}};

ProcessResult tsql(std::uint16_t port, const std::string& input, const std::string& password = "secret")
{
    return runProcess({TSQL_EXECUTABLE, "-H", "127.0.0.1", "-p", std::to_string(port), "-U", "sa", "-P", password},
                      input, kTds74);
}

ProcessResult bsqldb(std::uint16_t port, const std::string& input, const std::string& user = "sa",
                     const std::string& password = "secret")
{
    return runProcess({BSQLDB_EXECUTABLE, "-S", "127.0.0.1:" + std::to_string(port), "-U", user, "-P", password}, input,
                      kTds74);
}

TEST(TdsToolsTest, TsqlListsDatabasesAndRunsABackup)
{
    TempDir dir;
    TdsServerProcess server(kServer, {});
    std::string path = dir.file("t.bak");

    ProcessResult result =
        tsql(server.port(), "exec sp_databases\ngo\nBACKUP DATABASE [model] TO DISK = N'" + path + "'\ngo\nexit\n");

    std::string all = result.out + result.err;
    EXPECT_EQ(result.status, 0) << all;
    for (const char* name : {"master", "model", "msdb", "tempdb"})
        EXPECT_NE(result.out.find(name), std::string::npos) << name << "\n" << all;
    EXPECT_NE(all.find("Processed 328 pages for database 'model', file 'modeldev' on file 1."), std::string::npos)
        << all;
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(server.stop(), 0);
}

TEST(TdsToolsTest, BsqldbReadsConfiguredDatabasesWithAConfiguredLogin)
{
    TdsServerProcess server(kServer, {"--login", "op:pw", "--database", "Sales", "--database", "Città"});

    ProcessResult result = bsqldb(server.port(), "exec sp_databases\ngo\n", "op", "pw");

    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t sales = result.out.find("Sales");
    std::size_t citta = result.out.find("Città");
    EXPECT_NE(sales, std::string::npos) << result.out;
    EXPECT_NE(citta, std::string::npos) << result.out;
    EXPECT_LT(citta, sales); // in name order
    EXPECT_EQ(result.out.find("master"), std::string::npos);
}

TEST(TdsToolsTest, BsqldbIsTurnedAwayByAWrongPasswordOrRefusedLogins)
{
    TdsServerProcess normal(kServer, {});
    TdsServerProcess refusing(kServer, {"--refuse-logins"});

    for (auto [port, password] : {std::pair{normal.port(), "wrong"}, std::pair{refusing.port(), "secret"}}) {
        ProcessResult result = bsqldb(port, "exec sp_databases\ngo\n", "sa", password);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find("Login failed for user 'sa'."), std::string::npos) << result.err;
    }
}

// An administrator's script through FreeTDS's own tsql: a new database in
// FULL, then a full, a differential and a log backup to one file, read back.
// (bsqldb cannot print HEADERONLY's uniqueidentifier columns, from SQL
// Server as from here.)
TEST(TdsToolsTest, TsqlBuildsAChainAndReadsItBackWithHeaderOnly)
{
    TempDir dir;
    TdsServerProcess server(kServer, {"--edition", "express", "--database", "master"});
    const std::string to = " TO DISK = N'" + dir.file("v.bak") + "'";

    ProcessResult result = tsql(server.port(), "CREATE DATABASE Vendite\ngo\n"
                                               "ALTER DATABASE Vendite SET RECOVERY FULL\ngo\n"
                                               "BACKUP DATABASE Vendite" +
                                                   to +
                                                   " WITH FORMAT\ngo\n"
                                                   "BACKUP DATABASE Vendite" +
                                                   to +
                                                   " WITH DIFFERENTIAL\ngo\n"
                                                   "BACKUP LOG Vendite" +
                                                   to +
                                                   "\ngo\n"
                                                   "RESTORE HEADERONLY FROM DISK = N'" +
                                                   dir.file("v.bak") + "'\ngo\nexit\n");

    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* text : {"BACKUP DATABASE WITH DIFFERENTIAL successfully processed", "BACKUP LOG successfully",
                             "\tDATABASE DIFFERENTIAL\t", "\tTRANSACTION LOG\t", "\tFULL\t"})
        EXPECT_NE((result.out + result.err).find(text), std::string::npos) << text << "\n" << result.out << result.err;
    EXPECT_EQ(server.stop(), 0);
}

struct FieldCase {
    const char* name;
    std::vector<std::string> serverArgs;
    std::string setUp; // run first by bsqldb as sa; empty: none
    std::string user;
    // Run by bsqldb as `user` (password "secret" for sa, else "pw"); {dir}
    // stands for a folder of the test's.
    std::string script;
    bool succeeds;
    std::string shown; // in what bsqldb prints
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class TdsToolsFieldCase : public ::testing::TestWithParam<FieldCase> {};

// The field's cases as an administrator sets them up and sees them with
// FreeTDS's bsqldb.
TEST_P(TdsToolsFieldCase, ShowsThroughBsqldb)
{
    const FieldCase& c = GetParam();
    TempDir dir;
    TdsServerProcess server(kServer, c.serverArgs);
    if (!c.setUp.empty()) {
        ASSERT_EQ(bsqldb(server.port(), c.setUp).status, 0);
    }
    std::string script = c.script;
    for (std::size_t at = script.find("{dir}"); at != std::string::npos; at = script.find("{dir}"))
        script.replace(at, 5, dir.path().string());

    ProcessResult result = bsqldb(server.port(), script, c.user, c.user == "sa" ? "secret" : "pw");

    EXPECT_EQ(result.status == 0, c.succeeds) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos) << result.out << result.err;
    EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsToolsFieldCase,
    ::testing::Values(FieldCase{"PublicLoginListsNothingAndMayNotBackUp",
                                {"--public-login", "op:pw", "--login", "sa:secret", "--database", "Vendite"},
                                "",
                                "op",
                                "exec sp_databases\ngo\nBACKUP DATABASE Vendite TO DISK = N'/tmp/never.bak'\ngo\n",
                                false,
                                "BACKUP DATABASE permission denied in database 'Vendite'."},
                      FieldCase{"PasswordMustBeChanged",
                                {},
                                "CREATE LOGIN op WITH PASSWORD = N'pw' MUST_CHANGE, CHECK_EXPIRATION = ON\ngo\n",
                                "op",
                                "exec sp_databases\ngo\n",
                                false,
                                "Login failed for user 'op'. Reason: The password of the account must be changed."},
                      FieldCase{"KilledDuringABackup",
                                {"--kill-during-backup"},
                                "",
                                "sa",
                                "BACKUP DATABASE master TO DISK = N'/tmp/killed.bak'\ngo\n",
                                false,
                                "Msg 596, Level 21"},
                      FieldCase{"AccessDeniedOnTheServersSide",
                                {},
                                "",
                                "sa",
                                "BACKUP DATABASE master TO DISK = N'/sys/m.bak'\ngo\n",
                                false,
                                "Operating system error 5(Access is denied.)."},
                      FieldCase{"ItalianSession",
                                {},
                                "",
                                "sa",
                                "SET LANGUAGE Italiano\ngo\nBACKUP DATABASE master TO DISK = N'{dir}/m.bak'\ngo\n",
                                true,
                                "Elaborate 360 pagine per il database 'master', file 'master' nel file 1."},
                      FieldCase{
                          "RestoreUnderANewNameThenCheckIt",
                          {},
                          "",
                          "sa",
                          "BACKUP DATABASE master TO DISK = N'{dir}/m.bak'\ngo\nRESTORE DATABASE copia FROM DISK = "
                          "N'{dir}/m.bak' WITH MOVE N'master' TO N'/d/c.mdf', MOVE N'mastlog' TO N'/d/c.ldf'\ngo\n"
                          "DBCC CHECKDB (copia)\ngo\n",
                          true,
                          "CHECKDB found 0 allocation errors and 0 consistency errors in database 'copia'."},
                      FieldCase{"LogBackupOfASimpleDatabase",
                                {"--edition", "express", "--database", "Vendite"},
                                "",
                                "sa",
                                "BACKUP LOG Vendite TO DISK = N'/tmp/never.trn'\ngo\n",
                                false,
                                "The statement BACKUP LOG is not allowed while the recovery model is SIMPLE."}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A TDS 8.0 strict server: FreeTDS 1.3's tsql cannot log in, while a TLS
// client that offers tds/8.0 gets its handshake, and the protocol.
TEST(TdsToolsTest, AStrictServerAnswersTlsFirstAndTurnsTds7ClientsAway)
{
    TdsServerProcess server(kServer, {"--strict-encryption"});

    ProcessResult tds7 = tsql(server.port(), "exec sp_databases\ngo\nexit\n");
    ProcessResult tls = runProcess(
        {OPENSSL_EXECUTABLE, "s_client", "-connect", "127.0.0.1:" + std::to_string(server.port()), "-alpn", "tds/8.0"},
        "");

    EXPECT_EQ(tds7.out.find("master"), std::string::npos) << tds7.out;
    EXPECT_NE((tls.out + tls.err).find("ALPN protocol: tds/8.0"), std::string::npos) << tls.out << tls.err;
    EXPECT_EQ(server.stop(), 0);
}

TEST(TdsToolsTest, HelpListsEveryOption)
{
    ProcessResult result = runProcess({kServer, "--help"});

    EXPECT_EQ(result.status, 0);
    for (const char* option : {"--port",
                               "--bind",
                               "--login",
                               "--database",
                               "--server-name",
                               "--backup-delay-ms",
                               "--listing-delay-ms",
                               "--refuse-logins",
                               "--drop-after-login",
                               "--drop-during-backup",
                               "--silent-after-login",
                               "--accept-limit",
                               "sa:secret",
                               "SIGUSR1",
                               "SIGUSR2",
                               "--public-login",
                               "--language",
                               "--strict-encryption",
                               "--no-encryption",
                               "--kill-during-backup"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST(TdsToolsTest, BadOptionExitsWithStatus2)
{
    ProcessResult result = runProcess({kServer, "--no-such-option"});

    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--no-such-option"), std::string::npos);
}

// Whoever drives the program (an end-to-end test of a window's cancel) sees
// that the cancel reached the server.
TEST(TdsToolsTest, EachClientCancelPrintsALine)
{
    TempDir dir;
    TdsServerProcess server(kServer, {"--backup-delay-ms", "600000"});
    DbLibClient::Login login;
    login.address = "127.0.0.1:" + std::to_string(server.port());
    DbLibClient client(login);

    ASSERT_TRUE(client.send("BACKUP DATABASE [master] TO DISK = N'" + dir.file("m.bak") + "' WITH FORMAT, STATS = 5"));
    EXPECT_TRUE(client.cancel());

    EXPECT_EQ(server.readLine(), "attention");
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.bak")));
    EXPECT_EQ(server.stop(), 0);
}

TEST(TdsToolsTest, AcceptLimitRefusesLaterConnectionsAndSigtermEndsCleanly)
{
    TdsServerProcess server(kServer, {"--accept-limit", "1"});
    EXPECT_EQ(bsqldb(server.port(), "exec sp_databases\ngo\n").status, 0);

    ProcessResult refused = bsqldb(server.port(), "exec sp_databases\ngo\n");

    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
} // namespace quorvane::test
