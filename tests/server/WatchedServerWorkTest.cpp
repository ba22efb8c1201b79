// Server work watched from another thread, as the window runs it: progress
// from the server's STATS reports, a cancel that stops a backup or a login,
// and a connection usable again afterwards. Through the real FreeTDS
// against the TDS test server.

#include "DelayingProxy.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "errors/DatabaseError.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using test::backUp;
using test::batchesOfAnUnwatchedBackup;
using test::TdsTestServer;
using test::TdsTestServerOptions;
using test::TempDir;

// The kind of the database failure `work` ends with; none when it ends well.
std::optional<ErrorKind> failureKindOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const DatabaseError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Long enough for the waits below never to be what ends a test.
constexpr std::chrono::seconds kEventually{20};

// How late the slow link hands the server's answers on.
constexpr std::chrono::milliseconds kSlowLink{1500};

const std::vector<std::string> kAllDatabases{"master", "model", "msdb", "tempdb"};

// Waits until `done` says so, at most kEventually; what it says then.
bool eventually(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + kEventually;
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

void logInTo(ServerConnection& conn, const TdsTestServer& server)
{
    conn.apply({server.address(), 0, "sa", Secret("secret"), {}});
}

// Asks for the cancel from its own thread once `ready` says the work is under
// way, as the window's thread does while the work's thread waits: the user's
// cancel, or the one of a window closing.
class CancelFromAnotherThread {
public:
    enum class Kind { User, Abandon };

    CancelFromAnotherThread(WorkMonitor& monitor, std::function<bool()> ready, Kind kind = Kind::User)
        : thread_([&monitor, ready = std::move(ready), kind] {
              if (!ready())
                  return;
              if (kind == Kind::Abandon)
                  monitor.abandon();
              else
                  monitor.requestCancel();
          })
    {
    }
    ~CancelFromAnotherThread() { thread_.join(); }

private:
    std::thread thread_;
};

// A loopback port whose listener never accepts and whose queue is full, so
// a further connection attempt waits unanswered in the TCP handshake: a
// server too busy or too far away to accept.
class NotAccepting {
public:
    NotAccepting()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int& queued : queued_) {
            queued = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(queued, reinterpret_cast<sockaddr*>(&address), length);
        }
    }
    ~NotAccepting()
    {
        for (int queued : queued_)
            close(queued);
        close(listener_);
    }
    NotAccepting(const NotAccepting&) = delete;
    NotAccepting& operator=(const NotAccepting&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    int queued_[3] = {-1, -1, -1};
};

TEST(WatchedServerWork, BackupReportsTheServersProgressInOrderOnTheWorkingThread)
{
    TempDir dir;
    TdsTestServer server;
    server.setBackupDelay(std::chrono::milliseconds(300));
    ServerConnection conn;
    logInTo(conn, server);
    WorkMonitor monitor;
    std::vector<int> percents;
    bool elsewhere = false;
    const std::thread::id working = std::this_thread::get_id();
    monitor.progress = [&](int percent) {
        percents.push_back(percent);
        elsewhere = elsewhere || std::this_thread::get_id() != working;
    };
    const std::string path = dir.file("master.bak");

    backUp(conn, "master", path, monitor);

    std::vector<int> expected;
    for (int percent = 5; percent <= 100; percent += 5)
        expected.push_back(percent);
    EXPECT_EQ(percents, expected);
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.backups()[0].succeeded);
    const std::vector<std::string> batches = server.batches();
    EXPECT_NE(std::find(batches.begin(), batches.end(),
                        "BACKUP DATABASE [master] TO DISK = N'" + path + "' WITH FORMAT, STATS = 5"),
              batches.end());
}

TEST(WatchedServerWork, BackupNobodyListensToSendsTheStatementWithoutStats)
{
    TempDir dir;
    TdsTestServer server;
    const std::string path = dir.file("master.bak");

    const std::vector<std::string> batches = batchesOfAnUnwatchedBackup(server, path);
    EXPECT_NE(
        std::find(batches.begin(), batches.end(), "BACKUP DATABASE [master] TO DISK = N'" + path + "' WITH FORMAT"),
        batches.end());
}

TEST(WatchedServerWork, CancelStopsTheBackupAndTheConnectionListsAgain)
{
    TempDir dir;
    TdsTestServer server;
    server.setBackupDelay(std::chrono::minutes(10));
    ServerConnection conn;
    logInTo(conn, server);
    WorkMonitor monitor;
    const std::string path = dir.file("cancelled.bak");

    {
        CancelFromAnotherThread cancel(monitor, [&] { return server.waitForBackupsStarted(1, kEventually); });
        EXPECT_EQ(failureKindOf([&] { backUp(conn, "master", path, monitor); }), ErrorKind::Cancelled);
    }

    EXPECT_EQ(server.attentionsReceived(), 1u);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_FALSE(server.backups()[0].succeeded);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The same connection goes on: the attention was answered and read.
    EXPECT_TRUE(conn.connected());
    WorkMonitor next;
    EXPECT_EQ(conn.databaseNames(next), (std::vector<std::string>{"master", "model", "msdb", "tempdb"}));
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

// A server that reports progress more often than once a second never lets
// the connection's wait time out; the cancel still reaches it at once,
// rather than when the backup has finished.
TEST(WatchedServerWork, CancelReachesABackupWhoseProgressReportsComeFasterThanASecond)
{
    TempDir dir;
    TdsTestServer server;
    // STATS = 5 over 10 s: a report every half second.
    server.setBackupDelay(std::chrono::seconds(10));
    ServerConnection conn;
    logInTo(conn, server);
    WorkMonitor monitor;
    int reports = 0;
    monitor.progress = [&](int) { ++reports; };
    const std::string path = dir.file("cancelled.bak");

    {
        // Asked after the first reports, while they keep coming.
        CancelFromAnotherThread cancel(monitor, [&] {
            if (!server.waitForBackupsStarted(1, kEventually))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            return true;
        });
        EXPECT_EQ(failureKindOf([&] { backUp(conn, "master", path, monitor); }), ErrorKind::Cancelled);
    }

    EXPECT_GT(reports, 0);
    EXPECT_EQ(server.attentionsReceived(), 1u);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_FALSE(server.backups()[0].succeeded);
    EXPECT_FALSE(std::filesystem::exists(path));
    WorkMonitor next;
    EXPECT_EQ(conn.databaseNames(next), (std::vector<std::string>{"master", "model", "msdb", "tempdb"}));
}

TEST(WatchedServerWork, CancelWhileLoggingInToASilentServerGivesUpAndLeavesItClosed)
{
    TdsTestServerOptions options;
    options.silentLogin = true;
    TdsTestServer server(options);
    ServerConnection conn;
    logInTo(conn, server);
    // Far beyond the test's length: only the cancel can end the wait.
    conn.timeoutSeconds = 600;
    WorkMonitor monitor;

    {
        CancelFromAnotherThread cancel(monitor, [&] {
            const auto until = std::chrono::steady_clock::now() + kEventually;
            while (server.connectionsAccepted() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        });
        EXPECT_EQ(failureKindOf([&] { conn.connect(monitor); }), ErrorKind::Cancelled);
    }

    EXPECT_FALSE(conn.connected());
    // Nothing of the abandoned login is left to be taken for a later one's.
    server.setSilentLogin(false);
    WorkMonitor next;
    EXPECT_NO_THROW(conn.connect(next));
}

TEST(WatchedServerWork, CancelWhileTheServerDoesNotAcceptTheConnectionGivesUp)
{
    NotAccepting server;
    ServerConnection conn;
    conn.apply({server.address(), 0, "", Secret(), {}});
    conn.timeoutSeconds = 600;
    WorkMonitor monitor;

    {
        CancelFromAnotherThread cancel(monitor, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return true;
        });
        EXPECT_EQ(failureKindOf([&] { conn.connect(monitor); }), ErrorKind::Cancelled);
    }
    EXPECT_FALSE(conn.connected());
}

// The watched login waits in one-second steps; a server that does not accept
// within the connection's time-out still fails as the unwatched login does.
TEST(WatchedServerWork, ServerThatDoesNotAcceptFailsAtTheTimeOutAsUnwatched)
{
    NotAccepting server;
    ServerConnection conn;
    conn.apply({server.address(), 0, "", Secret(), {}});
    conn.timeoutSeconds = 2;
    WorkMonitor monitor;

    try {
        conn.connect(monitor);
        ADD_FAILURE() << "connected to a server that does not accept";
    } catch (const DatabaseError& error) {
        EXPECT_NE(error.kind(), ErrorKind::Cancelled) << "a time-out reported as a cancel";
        EXPECT_EQ(std::string(error.what()),
                  "DBError : [20009] : Unable to connect: Adaptive Server is unavailable "
                  "or does not exist (127.0.0.1)\r\nOSError : [0110] : Connection timed out");
    }
}

TEST(WatchedServerWork, CancelAskedBeforeTheWorkStartsSendsNothing)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);
    conn.connect(unattended);
    const std::size_t batchesAfterLogin = server.batches().size();
    WorkMonitor monitor;
    monitor.requestCancel();

    EXPECT_EQ(failureKindOf([&] { backUp(conn, "master", dir.file("m.bak"), monitor); }), ErrorKind::Cancelled);
    EXPECT_EQ(failureKindOf([&] { conn.databaseNames(monitor); }), ErrorKind::Cancelled);

    EXPECT_EQ(server.batches().size(), batchesAfterLogin);
    EXPECT_TRUE(conn.connected());
}

// The watched wait keeps the connection's own time-out: a server that
// stops answering a listing fails it as the unwatched wait does.
TEST(WatchedServerWork, ListingFromASilentServerStillTimesOut)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);
    conn.timeoutSeconds = 2;
    conn.connect(unattended);
    server.setSilentAfterLogin(true);
    WorkMonitor monitor;

    try {
        conn.databaseNames(monitor);
        ADD_FAILURE() << "the listing did not time out";
    } catch (const DatabaseError& error) {
        EXPECT_NE(error.kind(), ErrorKind::Cancelled) << "a time-out reported as a cancel";
        EXPECT_NE(std::string(error.what()).find("20003"), std::string::npos) << error.what();
    }
}

// Over a slow link the server's answer reaches the program well after the
// server acted on the statement: whether the server had finished the backup
// when the attention reached it decides the outcome, not when the cancel was
// asked for.
struct LateCancel {
    const char* name;
    std::chrono::milliseconds backupTakes;
    // Asked for once the server has written the file (its answer still on
    // the way), or as soon as the backup has started.
    bool afterTheServerFinished;
};

class CancelOverASlowLink : public testing::TestWithParam<LateCancel> {};

TEST_P(CancelOverASlowLink, TheServersOutcomeIsReported)
{
    TempDir dir;
    TdsTestServer server;
    server.setBackupDelay(GetParam().backupTakes);
    test::DelayingProxy link(server.port());
    ServerConnection conn;
    conn.apply({link.address(), 0, "sa", Secret("secret"), {}});
    WorkMonitor monitor;
    monitor.progress = [](int) {};
    conn.connect(monitor);
    link.setDelay(std::chrono::milliseconds(1500));
    const std::string path = dir.file("late.bak");
    const bool finished = GetParam().afterTheServerFinished;

    std::optional<ErrorKind> failure;
    {
        CancelFromAnotherThread cancel(monitor, [&] {
            if (!finished)
                return server.waitForBackupsStarted(1, kEventually);
            const auto until = std::chrono::steady_clock::now() + kEventually;
            while (server.backups().empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return !server.backups().empty();
        });
        failure = failureKindOf([&] { backUp(conn, "master", path, monitor); });
    }

    EXPECT_EQ(server.attentionsReceived(), 1u);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_EQ(server.backups()[0].succeeded, finished);
    EXPECT_EQ(std::filesystem::exists(path), finished);
    EXPECT_EQ(failure, finished ? std::nullopt : std::optional(ErrorKind::Cancelled));
    // The attention was acknowledged either way: the connection serves on.
    link.setDelay(std::chrono::milliseconds(0));
    WorkMonitor next;
    EXPECT_EQ(conn.databaseNames(next), (std::vector<std::string>{"master", "model", "msdb", "tempdb"}));
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Orders, CancelOverASlowLink,
                         testing::Values(LateCancel{"BeforeTheServerFinished", std::chrono::seconds(3), false},
                                         LateCancel{"AfterTheServerFinished", std::chrono::milliseconds(300), true}),
                         [](const testing::TestParamInfo<LateCancel>& info) { return std::string(info.param.name); });

// A listing has no completion message, and the library drops its rows once
// an attention is out: a user's cancel waits a moment for an answer the
// server already sent. What the server did is what is reported: the
// databases when it had listed them, a cancel when it was still working.
struct LateListingCancel {
    const char* name;
    std::chrono::milliseconds listingTakes;
    bool serverListed;
};

class ListingCancelOverASlowLink : public testing::TestWithParam<LateListingCancel> {};

TEST_P(ListingCancelOverASlowLink, TheServersOutcomeIsReported)
{
    TdsTestServer server;
    server.setListingDelay(GetParam().listingTakes);
    test::DelayingProxy link(server.port());
    ServerConnection conn;
    conn.apply({link.address(), 0, "sa", Secret("secret"), {}});
    WorkMonitor monitor;
    conn.connect(monitor);
    link.setDelay(kSlowLink);
    const std::size_t batchesBefore = server.batches().size();

    std::vector<std::string> names;
    std::optional<ErrorKind> failure;
    {
        CancelFromAnotherThread cancel(monitor, [&] {
            if (!server.waitForBatches(batchesBefore + 1, kEventually))
                return false;
            // The server has answered by now, or is still working.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return true;
        });
        failure = failureKindOf([&] { names = conn.databaseNames(monitor); });
    }

    const bool listed = GetParam().serverListed;
    EXPECT_EQ(failure, listed ? std::nullopt : std::optional(ErrorKind::Cancelled));
    EXPECT_EQ(names, listed ? kAllDatabases : std::vector<std::string>{});
    EXPECT_EQ(server.attentionsReceived(), listed ? 0u : 1u);
    // The same connection lists again either way.
    link.setDelay(std::chrono::milliseconds(0));
    server.setListingDelay(std::chrono::milliseconds(0));
    WorkMonitor next;
    EXPECT_EQ(conn.databaseNames(next), kAllDatabases);
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ListingCancelOverASlowLink,
    testing::Values(LateListingCancel{"AfterTheServerListed", std::chrono::milliseconds(0), true},
                    LateListingCancel{"WhileTheServerIsSlowerThanTheGrace", std::chrono::seconds(10), false}),
    [](const testing::TestParamInfo<LateListingCancel>& info) { return std::string(info.param.name); });

// A login the library gives up closes the socket, whatever the server had
// answered: a user's cancel waits a moment for an acceptance on its way, and
// for the session's set-up after it. A server that never answers is still
// given up.
struct LateLoginCancel {
    const char* name;
    bool serverAnswers;
};

class LoginCancelOverASlowLink : public testing::TestWithParam<LateLoginCancel> {};

TEST_P(LoginCancelOverASlowLink, TheServersOutcomeIsReported)
{
    const bool answers = GetParam().serverAnswers;
    TdsTestServerOptions options;
    options.silentLogin = !answers;
    TdsTestServer server(options);
    test::DelayingProxy link(server.port());
    link.setDelay(kSlowLink);
    ServerConnection conn;
    conn.apply({link.address(), 0, "sa", Secret("secret"), {}});
    // Far beyond the test's length: only the cancel can end the wait.
    conn.timeoutSeconds = 600;
    WorkMonitor monitor;

    std::optional<ErrorKind> failure;
    {
        CancelFromAnotherThread cancel(monitor, [&] {
            return eventually(
                [&] { return answers ? !server.loggedInUsers().empty() : server.connectionsAccepted() > 0; });
        });
        failure = failureKindOf([&] { conn.connect(monitor); });
    }

    EXPECT_EQ(failure, answers ? std::nullopt : std::optional(ErrorKind::Cancelled));
    EXPECT_EQ(conn.connected(), answers);
    if (!answers)
        return;
    link.setDelay(std::chrono::milliseconds(0));
    WorkMonitor next;
    EXPECT_EQ(conn.databaseNames(next), kAllDatabases);
    EXPECT_EQ(server.loggedInUsers().size(), 1u) << "the connection logged in is the one that serves";
}

INSTANTIATE_TEST_SUITE_P(Orders, LoginCancelOverASlowLink,
                         testing::Values(LateLoginCancel{"AfterTheServerAccepted", true},
                                         LateLoginCancel{"ToAServerThatNeverAnswers", false}),
                         [](const testing::TestParamInfo<LateLoginCancel>& info) {
                             return std::string(info.param.name);
                         });

// Nobody waits for the answer of work a closing window abandons: its cancel
// stops a listing at once, even with the server's answer on its way.
TEST(WatchedServerWork, AbandonedListingIsStoppedWithoutWaitingForTheAnswerOnItsWay)
{
    TdsTestServer server;
    test::DelayingProxy link(server.port());
    ServerConnection conn;
    conn.apply({link.address(), 0, "sa", Secret("secret"), {}});
    WorkMonitor monitor;
    conn.connect(monitor);
    // Later than the first second after which the wait looks at the cancel,
    // within the grace a user's cancel would give it.
    link.setDelay(std::chrono::milliseconds(2500));
    const std::size_t batchesBefore = server.batches().size();

    {
        CancelFromAnotherThread cancel(
            monitor, [&] { return server.waitForBatches(batchesBefore + 1, kEventually); },
            CancelFromAnotherThread::Kind::Abandon);
        EXPECT_EQ(failureKindOf([&] { conn.databaseNames(monitor); }), ErrorKind::Cancelled);
    }

    EXPECT_EQ(server.attentionsReceived(), 1u);
    link.setDelay(std::chrono::milliseconds(0));
    WorkMonitor next;
    EXPECT_EQ(conn.databaseNames(next), kAllDatabases);
}

} // namespace
} // namespace quorvane
