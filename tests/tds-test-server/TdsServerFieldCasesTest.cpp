// What a real server does that an administrator's or a client's test must
// be able to set up: listings a login may not see, snapshots, devices that
// fail, sessions killed, logins refused, encryption, another language; each
// set up by the T-SQL an administrator types, through the real FreeTDS
// client.

#include "DbLibClient.h"
#include "DbLibError.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

namespace quorvane::test {
namespace {

const std::chrono::seconds kEventually{10};

class TdsServerFieldCasesTest : public ::testing::Test {
protected:
    DbLibClient::Login as(const TdsTestServer& server, const std::string& user = "sa",
                          const std::string& password = "secret") const
    {
        DbLibClient::Login login;
        login.address = server.address();
        login.user = user;
        login.password = password;
        return login;
    }

    // The messages of a login the server refused.
    static DbLibResult refusal(const DbLibClient::Login& login)
    {
        try {
            DbLibClient client(login);
        } catch (const DbLibError& error) {
            return error.result();
        }
        ADD_FAILURE() << "the login of " << login.user << " was accepted";
        return {};
    }

    TempDir dir;
};

TEST_F(TdsServerFieldCasesTest, SpDatabasesListsOnlineDatabasesInNameOrderAndSnapshotsAmongThem)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"Zeta"}, {"alpha"}, {"Archivio"}, {"Nuovo"}};
    options.offlineDatabases = {"Archivio"};
    options.restoringDatabases = {"Nuovo"};
    TdsTestServer server(options);
    DbLibClient client(as(server));
    ASSERT_TRUE(client
                    .execute("CREATE DATABASE zeta_snap ON (NAME = Zeta, FILENAME = N'" + dir.file("z.ss") +
                             "') AS SNAPSHOT OF Zeta")
                    .succeeded);

    DbLibResult listing = client.execute("EXEC sp_databases");
    DbLibResult snapshot =
        client.execute("SELECT name, source_database_id, database_id FROM sys.databases ORDER BY name");
    DbLibResult backup = client.execute("BACKUP DATABASE zeta_snap TO DISK = N'" + dir.file("s.bak") + "'");

    EXPECT_EQ(listing.firstColumn(), (std::vector<std::string>{"alpha", "master", "Zeta", "zeta_snap"}));
    const std::vector<std::vector<std::optional<std::string>>> expected = {
        {"alpha", std::nullopt, "6"}, {"Archivio", std::nullopt, "7"}, {"master", std::nullopt, "1"},
        {"Nuovo", std::nullopt, "8"}, {"Zeta", std::nullopt, "5"},     {"zeta_snap", "5", "9"},
    };
    EXPECT_EQ(snapshot.rows, expected);
    EXPECT_EQ(backup.numbers(), (std::vector<int>{3002, 3013}));
    EXPECT_EQ(backup.serverMessages.at(0).text, "Cannot BACKUP or RESTORE a database snapshot.");
}

// A login with public's rights sees no database in sp_databases (its rows
// come from sys.master_files), sees them all in sys.databases but may use
// only master, msdb and tempdb, and may not back up or read backups.
TEST_F(TdsServerFieldCasesTest, ALoginWithoutRightsSeesAnEmptyListingAndIsDeniedWith262)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"msdb"}, {"Vendite"}};
    TdsTestServer server(options);
    DbLibClient admin(as(server));
    ASSERT_TRUE(admin.execute("CREATE LOGIN [operatore] WITH PASSWORD = N'pw', CHECK_POLICY = OFF").succeeded);
    ASSERT_TRUE(admin.execute("BACKUP DATABASE Vendite TO DISK = N'" + dir.file("v.bak") + "'").succeeded);
    DbLibClient limited(as(server, "operatore", "pw"));

    DbLibResult listing = limited.execute("EXEC sp_databases");
    DbLibResult access = limited.execute("SELECT name, HAS_DBACCESS(name) FROM sys.databases");
    DbLibResult backup = limited.execute("BACKUP DATABASE Vendite TO DISK = N'" + dir.file("w.bak") + "'");
    DbLibResult verify = limited.execute("RESTORE VERIFYONLY FROM DISK = N'" + dir.file("v.bak") + "'");
    DbLibResult create = limited.execute("CREATE LOGIN altro WITH PASSWORD = N'x'");

    EXPECT_TRUE(listing.succeeded);
    EXPECT_EQ(listing.columnNames.size(), 3u);
    EXPECT_TRUE(listing.rows.empty());
    const std::vector<std::vector<std::optional<std::string>>> rights = {
        {"master", "1"}, {"msdb", "1"}, {"Vendite", "0"}};
    EXPECT_EQ(access.rows, rights);
    EXPECT_EQ(backup.numbers(), (std::vector<int>{262, 3013}));
    EXPECT_EQ(backup.serverMessages.at(0).text, "BACKUP DATABASE permission denied in database 'Vendite'.");
    EXPECT_EQ(backup.serverMessages.at(0).severity, 14);
    EXPECT_EQ(verify.numbers(), (std::vector<int>{262, 3013}));
    EXPECT_EQ(verify.serverMessages.at(0).text, "CREATE DATABASE permission denied in database 'master'.");
    EXPECT_EQ(verify.serverMessages.at(1).text, "VERIFY DATABASE is terminating abnormally.");
    EXPECT_EQ(create.numbers(), (std::vector<int>{15247}));

    ASSERT_TRUE(admin.execute("ALTER SERVER ROLE [sysadmin] ADD MEMBER [operatore]").succeeded);
    DbLibClient promoted(as(server, "operatore", "pw"));
    EXPECT_EQ(promoted.execute("EXEC sp_databases").firstColumn(),
              (std::vector<std::string>{"master", "msdb", "Vendite"}));
}

struct Device {
    const char* name;
    const char* statement; // {dir} stands for the test's folder
    std::vector<int> messages;
    int state; // of the first message
    const char* text; // of the first message
};

void PrintTo(const Device& c, std::ostream* os) { *os << c.name; }

class TdsServerDevice : public TdsServerFieldCasesTest, public ::testing::WithParamInterface<Device> {};

// The device is opened before any progress: with STATS no "percent
// processed" comes before the failure.
TEST_P(TdsServerDevice, FailsAsTheOperatingSystemWouldWithTheRightState)
{
    const Device& c = GetParam();
    TdsTestServer server;
    DbLibClient client(as(server));
    std::string statement = c.statement;
    const std::size_t at = statement.find("{dir}");
    if (at != std::string::npos)
        statement.replace(at, 5, dir.path().string());
    std::string text = c.text;
    const std::size_t textAt = text.find("{dir}");
    if (textAt != std::string::npos)
        text.replace(textAt, 5, dir.path().string());

    DbLibResult result = client.execute(statement);

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.numbers(), c.messages);
    ASSERT_FALSE(result.serverMessages.empty());
    EXPECT_EQ(result.serverMessages[0].state, c.state);
    EXPECT_EQ(result.serverMessages[0].text, text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerDevice,
    ::testing::Values(
        Device{"FolderMissing",
               "BACKUP DATABASE master TO DISK = N'{dir}/no/m.bak' WITH STATS = 10",
               {3201, 3013},
               1,
               "Cannot open backup device '{dir}/no/m.bak'. Operating system error 3(The system cannot find the path "
               "specified.)."},
        Device{"AccessDenied",
               "BACKUP DATABASE master TO DISK = N'/sys/m.bak' WITH STATS = 10",
               {3201, 3013},
               1,
               "Cannot open backup device '/sys/m.bak'. Operating system error 5(Access is denied.)."},
        Device{"VerifyOfAMissingFile",
               "RESTORE VERIFYONLY FROM DISK = N'{dir}/none.bak'",
               {3201, 3013},
               2,
               "Cannot open backup device '{dir}/none.bak'. Operating system error 2(The system cannot find the file "
               "specified.)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TdsServerFieldCasesTest, AFullDiskIsAFailedWriteOfItsOwn)
{
    TdsTestServer server;
    DbLibClient client(as(server));

    DbLibResult result = client.execute("BACKUP DATABASE master TO DISK = N'/dev/full' WITH FORMAT");

    ASSERT_EQ(result.numbers(), (std::vector<int>{3202, 3013}));
    EXPECT_EQ(result.serverMessages[0].text,
              "Write on \"/dev/full\" failed: 112(There is not enough space on the disk.)");
}

// KILL from another session: the busy one's backup ends with 596 at
// severity 21 and its connection closes; an idle one is closed at once.
TEST_F(TdsServerFieldCasesTest, AKilledSessionGets596AndLosesItsConnection)
{
    TdsTestServer server;
    server.setBackupDelay(std::chrono::minutes(10));
    DbLibClient busy(as(server));
    DbLibClient idle(as(server));
    DbLibClient admin(as(server));
    const std::string busySpid = busy.execute("SELECT @@SPID").firstColumn().at(0);
    const std::string idleSpid = idle.execute("SELECT @@SPID").firstColumn().at(0);
    DbLibResult backup;
    std::thread running(
        [&] { backup = busy.execute("BACKUP DATABASE master TO DISK = N'" + dir.file("k.bak") + "'"); });
    ASSERT_TRUE(server.waitForBackupsStarted(1, kEventually));

    DbLibResult killBusy = admin.execute("KILL " + busySpid);
    running.join();
    DbLibResult killIdle = admin.execute("KILL " + idleSpid);
    DbLibResult killOwn = admin.execute("KILL " + admin.execute("SELECT @@SPID").firstColumn().at(0));
    DbLibResult killNone = admin.execute("KILL 29999");

    EXPECT_TRUE(killBusy.succeeded);
    EXPECT_FALSE(backup.succeeded);
    ASSERT_EQ(backup.numbers(), (std::vector<int>{596}));
    EXPECT_EQ(backup.serverMessages[0].severity, 21);
    EXPECT_EQ(backup.serverMessages[0].text, "Cannot continue the execution because the session is in the kill state.");
    EXPECT_FALSE(busy.execute("SELECT @@ROWCOUNT").succeeded);
    EXPECT_TRUE(killIdle.succeeded);
    EXPECT_FALSE(idle.execute("SELECT @@ROWCOUNT").succeeded);
    EXPECT_EQ(killOwn.numbers(), (std::vector<int>{6104}));
    EXPECT_EQ(killNone.numbers(), (std::vector<int>{6106}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("k.bak")));
}

TEST_F(TdsServerFieldCasesTest, KillDuringBackupFaultEndsTheBackupWith596)
{
    TdsTestServerOptions options;
    options.killDuringBackup = true;
    TdsTestServer server(options);
    DbLibClient client(as(server));

    DbLibResult backup = client.execute("BACKUP DATABASE master TO DISK = N'" + dir.file("k.bak") + "'");

    EXPECT_EQ(backup.numbers(), (std::vector<int>{596}));
    EXPECT_FALSE(client.execute("SELECT @@ROWCOUNT").succeeded);
}

// Each refusal as an administrator sets it up: a password that must be
// changed, a default database taken offline, a database in single-user mode
// held by another session, an offline database named at login.
TEST_F(TdsServerFieldCasesTest, LoginsAreRefusedAsSqlServerRefusesThem)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"Vendite"}, {"Uno"}};
    TdsTestServer server(options);
    DbLibClient admin(as(server));
    for (const char* statement :
         {"CREATE LOGIN nuovo WITH PASSWORD = N'pw' MUST_CHANGE, CHECK_EXPIRATION = ON, CHECK_POLICY = ON",
          "CREATE LOGIN op WITH PASSWORD = N'pw', DEFAULT_DATABASE = [Vendite]",
          "ALTER SERVER ROLE sysadmin ADD MEMBER op", "ALTER DATABASE Vendite SET OFFLINE",
          "ALTER DATABASE Uno SET SINGLE_USER WITH ROLLBACK IMMEDIATE"})
        ASSERT_TRUE(admin.execute(statement).succeeded) << statement;
    DbLibClient::Login intoUno = as(server);
    intoUno.database = "Uno";
    DbLibClient holder(intoUno);
    DbLibClient::Login intoVendite = as(server);
    intoVendite.database = "Vendite";
    DbLibClient::Login opIntoMaster = as(server, "op", "pw");
    opIntoMaster.database = "master";

    const DbLibResult mustChange = refusal(as(server, "nuovo", "pw"));
    const DbLibResult defaultOffline = refusal(as(server, "op", "pw"));
    const DbLibResult singleUser = refusal(intoUno);
    const DbLibResult namedOffline = refusal(intoVendite);

    EXPECT_EQ(mustChange.numbers(), (std::vector<int>{18488}));
    ASSERT_FALSE(mustChange.serverMessages.empty());
    EXPECT_EQ(mustChange.serverMessages[0].text,
              "Login failed for user 'nuovo'. Reason: The password of the account must be changed.");
    EXPECT_EQ(defaultOffline.numbers(), (std::vector<int>{4064, 18456}));
    EXPECT_EQ(singleUser.numbers(), (std::vector<int>{924, 18456}));
    EXPECT_EQ(namedOffline.numbers(), (std::vector<int>{4060, 18456}));
    EXPECT_NO_THROW(DbLibClient{opIntoMaster});
}

TEST_F(TdsServerFieldCasesTest, EveryLoginIsEncryptedUnlessTheServerCannotEncrypt)
{
    TdsTestServer encrypting;
    TdsTestServerOptions old;
    old.noEncryption = true;
    TdsTestServer clear(old);

    DbLibClient one(as(encrypting));
    DbLibClient two(as(clear));

    EXPECT_EQ(encrypting.loginEncryption(), std::vector<TdsLoginEncryption>{TdsLoginEncryption::LoginOnly});
    EXPECT_EQ(clear.loginEncryption(), std::vector<TdsLoginEncryption>{TdsLoginEncryption::None});
}

TEST_F(TdsServerFieldCasesTest, AStrictServerTurnsATds7ClientAway)
{
    TdsTestServerOptions options;
    options.strictEncryption = true;
    TdsTestServer server(options);

    EXPECT_THROW(DbLibClient{as(server)}, DbLibError);
    EXPECT_TRUE(server.loggedInUsers().empty());
}

// The messages a client reads while a backup and a verification run, in
// the login's language or the one SET LANGUAGE chose, with the same numbers.
TEST_F(TdsServerFieldCasesTest, AnItalianSessionReadsProgressAndCompletionInItalian)
{
    TdsTestServer server;
    DbLibClient::Login italian = as(server);
    italian.language = "Italiano";
    DbLibClient client(italian);
    DbLibClient other(as(server));
    const std::string path = dir.file("m.bak");

    DbLibResult backup = client.execute("BACKUP DATABASE master TO DISK = N'" + path + "' WITH FORMAT, STATS = 50");
    DbLibResult verify = client.execute("RESTORE VERIFYONLY FROM DISK = N'" + path + "'");
    DbLibResult switched = other.execute("SET LANGUAGE Italian");
    DbLibResult unknown = other.execute("SET LANGUAGE Klingon");

    ASSERT_TRUE(backup.succeeded);
    EXPECT_EQ(client.loginResult().messages(5703).at(0).text,
              "L'impostazione della lingua è stata sostituita con Italiano.");
    EXPECT_EQ(backup.numbers(), (std::vector<int>{3211, 4035, 3211, 4035, 3014}));
    EXPECT_EQ(backup.serverMessages[0].text, "Elaborazione completata al 50 percento.");
    EXPECT_EQ(backup.serverMessages[1].text,
              "Elaborate 360 pagine per il database 'master', file 'master' nel file 1.");
    EXPECT_EQ(backup.serverMessages[4].text.rfind("BACKUP DATABASE ha elaborato 362 pagine in ", 0), 0u);
    EXPECT_EQ(verify.serverMessages.at(0).text, "Il set di backup nel file 1 è valido.");
    EXPECT_EQ(switched.messages(5703).at(0).text, "L'impostazione della lingua è stata sostituita con Italiano.");
    EXPECT_EQ(unknown.numbers(), (std::vector<int>{2740}));
    EXPECT_EQ(other.execute("SELECT @@LANGUAGE").firstColumn(), std::vector<std::string>{"Italiano"});
}

// Backups made by other tools stay in msdb's history as such: a snapshot
// backup (METADATA_ONLY) is_snapshot, a virtual device's device_type 7.
TEST_F(TdsServerFieldCasesTest, SnapshotAndVirtualDeviceBackupsAreMarkedInTheHistory)
{
    TdsTestServerOptions options;
    options.databases = {{"Vendite"}};
    TdsTestServer server(options);
    DbLibClient client(as(server));
    ASSERT_TRUE(
        client.execute("BACKUP DATABASE Vendite TO DISK = N'" + dir.file("s.bkm") + "' WITH METADATA_ONLY").succeeded);
    ASSERT_TRUE(client.execute("BACKUP DATABASE Vendite TO VIRTUAL_DEVICE = N'VDI_1234' WITH COPY_ONLY").succeeded);

    DbLibResult history = client.execute(
        "SELECT b.is_snapshot, b.is_copy_only, f.device_type, f.physical_device_name FROM msdb.dbo.backupset b "
        "JOIN msdb.dbo.backupmediafamily f ON f.media_set_id = b.media_set_id ORDER BY b.backup_set_id");

    const std::vector<std::vector<std::optional<std::string>>> expected = {{"1", "0", "2", dir.file("s.bkm")},
                                                                           {"0", "1", "7", "VDI_1234"}};
    EXPECT_EQ(history.rows, expected);
    EXPECT_FALSE(std::filesystem::exists("VDI_1234"));
}

} // namespace
} // namespace quorvane::test
