#include "DbLibClient.h"
#include "DbLibError.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sybdb.h>
#include <thread>

namespace quorvane::test {
namespace {

// A bound on waits for the server's side of a race; generous so a slow,
// sanitized build never trips it. Not a speed check.
constexpr std::chrono::seconds kEventually{30};

class TdsServerFaultTest : public ::testing::Test {
protected:
    DbLibClient::Login login(const TdsTestServer& server) const
    {
        DbLibClient::Login l;
        l.address = server.address();
        return l;
    }

    std::string backupTo(const std::string& name) const
    {
        return "BACKUP DATABASE [master] TO DISK = N'" + dir.file(name) + "' WITH FORMAT";
    }

    TempDir dir;
};

TEST_F(TdsServerFaultTest, DelayedBackupStillSucceedsAndReportsTheTimeItTook)
{
    TdsTestServer server;
    server.setBackupDelay(std::chrono::milliseconds(300));
    DbLibClient client(login(server));

    DbLibResult result = client.execute(backupTo("slow.bak"));

    ASSERT_TRUE(result.succeeded);
    ASSERT_EQ(result.messages(3014).size(), 1u);
    const std::string text = result.messages(3014)[0].text;
    std::size_t in = text.find(" pages in ");
    ASSERT_NE(in, std::string::npos) << text;
    EXPECT_GE(std::stod(text.substr(in + 10)), 0.3) << text;
    EXPECT_TRUE(std::filesystem::exists(dir.file("slow.bak")));
}

TEST_F(TdsServerFaultTest, ConnectionDroppedDuringBackupFailsTheCall)
{
    TdsTestServer server;
    server.setDropDuringBackup(true);
    server.setBackupDelay(std::chrono::milliseconds(100));
    DbLibClient client(login(server));

    DbLibResult result = client.execute(backupTo("dropped.bak"));

    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.libraryErrors.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("dropped.bak")));
    EXPECT_FALSE(client.execute("exec sp_databases").succeeded);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_FALSE(server.backups()[0].succeeded);
}

TEST_F(TdsServerFaultTest, DroppingConnectionsWhileABackupWaitsFailsTheCall)
{
    TdsTestServer server;
    server.setBackupDelay(std::chrono::minutes(10));
    DbLibClient client(login(server));
    DbLibResult result;

    std::thread backup([&] { result = client.execute(backupTo("cut.bak")); });
    bool started = server.waitForBackupsStarted(1, kEventually);
    server.dropConnections();
    backup.join();

    ASSERT_TRUE(started);
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(std::filesystem::exists(dir.file("cut.bak")));
}

TEST_F(TdsServerFaultTest, DroppingIdleConnectionsFailsTheNextCallButNotNewLogins)
{
    TdsTestServer server;
    DbLibClient client(login(server));
    ASSERT_TRUE(client.execute("exec sp_databases").succeeded);

    server.dropConnections();

    EXPECT_FALSE(client.execute("exec sp_databases").succeeded);
    DbLibClient again(login(server));
    EXPECT_TRUE(again.execute("exec sp_databases").succeeded);
}

TEST_F(TdsServerFaultTest, DropAfterLoginFailsTheFirstBatch)
{
    TdsTestServer server;
    server.setDropAfterLogin(true);
    DbLibClient client(login(server));

    DbLibResult result = client.execute("exec sp_databases");

    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(server.batches().empty());
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
}

TEST_F(TdsServerFaultTest, RefusedLoginsFailWith18456UntilAllowedAgain)
{
    TdsTestServer server;
    server.setRefuseLogins(true);
    try {
        DbLibClient client(login(server));
        GTEST_FAIL() << "login accepted";
    } catch (const DbLibError& error) {
        ASSERT_EQ(error.result().messages(18456).size(), 1u);
        EXPECT_EQ(error.result().messages(18456)[0].severity, 14);
    }

    server.setRefuseLogins(false);
    DbLibClient client(login(server));
    EXPECT_TRUE(client.execute("exec sp_databases").succeeded);
}

// As for a login denied EXECUTE on the procedure: SQL Server's error, no
// rows, and the connection goes on serving other statements.
TEST_F(TdsServerFaultTest, FailedListingAnswersWith229UntilAllowedAgain)
{
    TdsTestServer server;
    server.setFailListing(true);
    DbLibClient client(login(server));

    DbLibResult result = client.execute("exec sp_databases");

    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.rows.empty());
    ASSERT_EQ(result.messages(229).size(), 1u);
    const DbLibMessage denied = result.messages(229)[0];
    EXPECT_EQ(denied.severity, 14);
    EXPECT_EQ(denied.state, 5);
    EXPECT_EQ(denied.procedure, "sp_databases");
    EXPECT_EQ(denied.text,
              "The EXECUTE permission was denied on the object 'sp_databases', database 'mssqlsystemresource', "
              "schema 'sys'.");
    EXPECT_TRUE(client.execute(backupTo("still.bak")).succeeded);

    server.setFailListing(false);
    EXPECT_EQ(client.execute("exec sp_databases").rows.size(), 4u);
}

TEST_F(TdsServerFaultTest, SilentServerRecordsTheBatchAndTheClientTimesOut)
{
    TdsTestServer server;
    server.setSilentAfterLogin(true);
    DbLibClient::Login l = login(server);
    l.timeoutSeconds = 1;
    DbLibClient client(l);

    DbLibResult result = client.execute("exec sp_databases");

    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.hasLibraryError(SYBETIME));
    EXPECT_EQ(server.batches(), std::vector<std::string>{"exec sp_databases"});
}

TEST_F(TdsServerFaultTest, CancellingASlowBackupStopsItAndTheConnectionStaysUsable)
{
    TdsTestServer server;
    server.setBackupDelay(std::chrono::minutes(10));
    DbLibClient client(login(server));

    ASSERT_TRUE(client.send(backupTo("cancelled.bak")));
    ASSERT_TRUE(server.waitForBackupsStarted(1, kEventually));

    EXPECT_TRUE(client.cancel());
    EXPECT_EQ(server.attentionsReceived(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("cancelled.bak")));
    EXPECT_TRUE(client.execute("exec sp_databases").succeeded);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_FALSE(server.backups()[0].succeeded);
}

TEST_F(TdsServerFaultTest, StopListeningRefusesNewConnectionsButKeepsOpenOnes)
{
    TdsTestServer server;
    DbLibClient open(login(server));

    server.stopListening();

    try {
        DbLibClient refused(login(server));
        GTEST_FAIL() << "connected after stopListening";
    } catch (const DbLibError& error) {
        EXPECT_TRUE(error.result().hasLibraryError(SYBECONN));
    }
    EXPECT_TRUE(open.execute("exec sp_databases").succeeded);
    EXPECT_EQ(server.connectionsAccepted(), 1u);
}

TEST_F(TdsServerFaultTest, AcceptLimitStopsListeningAfterThatManyConnections)
{
    TdsTestServerOptions options;
    options.acceptLimit = 2;
    TdsTestServer server(options);
    DbLibClient first(login(server));
    {
        DbLibClient second(login(server));
    }

    EXPECT_THROW(DbLibClient(login(server)), DbLibError);
    EXPECT_TRUE(first.execute("exec sp_databases").succeeded);
}

TEST_F(TdsServerFaultTest, StopEndsOpenConnectionsEvenMidBackup)
{
    TdsTestServer server;
    server.setBackupDelay(std::chrono::minutes(10));
    DbLibClient idle(login(server));
    DbLibClient busy(login(server));
    DbLibResult result;
    std::thread backup([&] { result = busy.execute(backupTo("stopped.bak")); });
    ASSERT_TRUE(server.waitForBackupsStarted(1, kEventually));

    server.stop();
    backup.join();

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(server.openConnections(), 0u);
    EXPECT_FALSE(idle.execute("exec sp_databases").succeeded);
    EXPECT_THROW(DbLibClient(login(server)), DbLibError);
}

} // namespace
} // namespace quorvane::test
