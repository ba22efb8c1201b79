// How long the connection waits for a server that does not answer: the login
// and the short statements give up at the time-out, the backup waits however
// long the server works. Through the real FreeTDS, with a one-second time-out
// so the waits stay short.

#include "DatabaseErrors.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "errors/DatabaseError.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace quorvane {
namespace {

using test::databaseErrorOf;
using test::TdsTestServer;
using test::TdsTestServerOptions;

} // namespace

struct SilentServer {
    const char* name;
    void (TdsTestServer::*fault)(bool);
    std::string message; // lines joined by CR LF
};

void PrintTo(const SilentServer& c, std::ostream* out) { *out << c.name; }

class ConnectionTimeOut : public testing::TestWithParam<SilentServer> {};

TEST_P(ConnectionTimeOut, GivesUpOnASilentServerAndLeavesNoConnection)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    (server.*GetParam().fault)(true);
    ServerConnection connection;
    connection.apply({server.address(), 0, "sa", Secret("secret"), {}});
    connection.timeoutSeconds = 1;

    EXPECT_EQ(databaseErrorOf([&] { connection.connect(unattended); }), GetParam().message);
    EXPECT_FALSE(connection.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionTimeOut,
    testing::Values(SilentServer{"NeverAnswersTheLogin", &TdsTestServer::setSilentLogin,
                                 "DBError : [20003] : Adaptive Server connection timed out (127.0.0.1)\r\n"
                                 "OSError : [0115] : Operation now in progress\r\n"
                                 "DBError : [20002] : Adaptive Server connection failed (127.0.0.1)"},
                    SilentServer{"StopsAnsweringAfterTheLogin", &TdsTestServer::setSilentAfterLogin,
                                 "DBError : [20003] : Adaptive Server connection timed out"}),
    [](const testing::TestParamInfo<SilentServer>& info) { return std::string(info.param.name); });

TEST(BackupWait, ABackupLongerThanTheTimeOutIsWaitedFor)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServerOptions options;
    options.backupDelay = std::chrono::milliseconds(3500);
    TdsTestServer server(options);
    test::TempDir serverDisk;
    ServerConnection connection;
    connection.apply({server.address(), 0, "sa", Secret("secret"), {}});
    connection.timeoutSeconds = 1;

    EXPECT_EQ(databaseErrorOf([&] { test::backUp(connection, "master", serverDisk.file("master.bak"), unattended); }),
              "");
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.backups()[0].succeeded);
    // The short statements after it still give up at the time-out.
    server.setSilentAfterLogin(true);
    EXPECT_EQ(databaseErrorOf([&] { connection.databaseNames(unattended); }),
              "DBError : [20003] : Adaptive Server connection timed out");
}

} // namespace quorvane
