#include "TdsServerCommandLine.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

TEST(TdsServerCommandLine, DefaultsWhenGivenNothing)
{
    TdsServerCommandLine line = TdsServerCommandLine::parse({});
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.options.port, 0);
    EXPECT_TRUE(line.options.logins.empty());
    EXPECT_TRUE(line.options.databases.empty());
    EXPECT_EQ(line.options.backupDelay.count(), 0);
    EXPECT_FALSE(line.options.refuseLogins || line.options.dropAfterLogin || line.options.dropDuringBackup ||
                 line.options.silentAfterLogin || line.options.failListing || line.options.failHistory ||
                 line.options.corruptBackups);
    EXPECT_EQ(line.options.edition, "developer");
}

TEST(TdsServerCommandLine, TakesEveryOptionInBothForms)
{
    TdsServerCommandLine line = TdsServerCommandLine::parse({"--port",
                                                             "1433",
                                                             "--login",
                                                             "sa:pa:ss",
                                                             "--login=bob:",
                                                             "--database",
                                                             "Città",
                                                             "--database=b c",
                                                             "--backup-delay-ms=250",
                                                             "--listing-delay-ms",
                                                             "4000",
                                                             "--server-name",
                                                             "SRV",
                                                             "--bind",
                                                             "127.0.0.2",
                                                             "--accept-limit",
                                                             "3",
                                                             "--refuse-logins",
                                                             "--drop-after-login",
                                                             "--drop-during-backup",
                                                             "--silent-after-login",
                                                             "--fail-listing",
                                                             "--certificate",
                                                             "server.pem",
                                                             "--key=server.key",
                                                             "--force-encryption",
                                                             "--fail-history",
                                                             "--corrupt-backups",
                                                             "--edition",
                                                             "express",
                                                             "--offline-database",
                                                             "Old",
                                                             "--offline-database=Older",
                                                             "--restoring-database",
                                                             "New"});
    const TdsTestServerOptions& o = line.options;
    EXPECT_EQ(o.port, 1433);
    ASSERT_EQ(o.logins.size(), 2u);
    EXPECT_EQ(o.logins[0].user, "sa");
    EXPECT_EQ(o.logins[0].password, "pa:ss");
    EXPECT_EQ(o.logins[1].user, "bob");
    EXPECT_EQ(o.logins[1].password, "");
    ASSERT_EQ(o.databases.size(), 2u);
    EXPECT_EQ(o.databases[0].name, "Città");
    EXPECT_EQ(o.databases[1].name, "b c");
    EXPECT_EQ(o.backupDelay.count(), 250);
    EXPECT_EQ(o.listingDelay.count(), 4000);
    EXPECT_EQ(o.serverName, "SRV");
    EXPECT_EQ(o.bindAddress, "127.0.0.2");
    EXPECT_EQ(o.acceptLimit, 3u);
    EXPECT_TRUE(o.refuseLogins && o.dropAfterLogin && o.dropDuringBackup && o.silentAfterLogin && o.failListing);
    EXPECT_EQ(o.certificateFile, "server.pem");
    EXPECT_EQ(o.privateKeyFile, "server.key");
    EXPECT_TRUE(o.forceEncryption);
    EXPECT_TRUE(o.failHistory && o.corruptBackups);
    EXPECT_EQ(o.edition, "express");
    EXPECT_EQ(o.offlineDatabases, (std::vector<std::string>{"Old", "Older"}));
    EXPECT_EQ(o.restoringDatabases, std::vector<std::string>{"New"});
}

TEST(TdsServerCommandLine, TakesTheDatabasesFile)
{
    EXPECT_EQ(TdsServerCommandLine::parse({"--databases-from", "/tmp/db list.txt"}).options.databasesFile,
              "/tmp/db list.txt");
    EXPECT_EQ(TdsServerCommandLine::parse({"--databases-from=dbs"}).options.databasesFile, "dbs");
}

class TdsServerCommandLineRejects : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(TdsServerCommandLineRejects, WithAMessage)
{
    EXPECT_THROW(TdsServerCommandLine::parse(GetParam()), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TdsServerCommandLineRejects,
    ::testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--port", "70000"},
                      std::vector<std::string>{"--port", "12x"}, std::vector<std::string>{"--port"},
                      std::vector<std::string>{"--login", "nocolon"}, std::vector<std::string>{"--login", ":pw"},
                      std::vector<std::string>{"--backup-delay-ms", "-5"},
                      std::vector<std::string>{"--refuse-logins=yes"}, std::vector<std::string>{"--databases-from"},
                      std::vector<std::string>{"--database", "a", "--databases-from", "f"},
                      std::vector<std::string>{"--edition", "Express"}, std::vector<std::string>{"--edition=home"},
                      std::vector<std::string>{"--offline-database"}));

} // namespace
} // namespace quorvane::test
