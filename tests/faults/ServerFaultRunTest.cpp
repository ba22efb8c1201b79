// The unattended backup, run as a scheduler runs it, against a server that
// fails at each stage: it reports on standard error, exits with the status
// the README documents, ends by itself (at the latest when the library's
// time-out gives up on a silent server), and leaves neither a process nor an
// open connection behind.

#include "Process.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace quorvane::test;

namespace {

const std::map<std::string, std::string> kHeadless = {
    {"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "\x01"}};

// Twice the program's own time-out: a run still going then hangs.
constexpr int kHangsAfterMs = 150000;
constexpr auto kEventually = std::chrono::seconds(60);

struct ServerFault {
    const char* name;
    std::function<void(TdsTestServer&)> before; // set up before the run
    std::function<void(TdsTestServer&)> duringBackup; // done once the backup has begun
    int status;
    std::string message; // the whole of standard error
};

void PrintTo(const ServerFault& c, std::ostream* out) { *out << c.name; }

// Processes still running the program's file; the run's own child is gone
// by the time runProcess returns, so none may remain.
std::vector<int> processesRunning(const std::filesystem::path& program)
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == program)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

bool connectionsCloseEventually(const TdsTestServer& server)
{
    auto deadline = std::chrono::steady_clock::now() + kEventually;
    while (server.openConnections() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return server.openConnections() == 0;
}

class UnattendedRunAgainstAFailingServer : public testing::TestWithParam<ServerFault> {
protected:
    void SetUp() override
    {
        program_ = dir_.path() / "quorvane";
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", program_);
    }

    TempDir dir_;
    TempDir serverDisk_;
    std::filesystem::path program_;
};

const char* const kTimedOutLogin = "quorvane: DBError : [20003] : Adaptive Server connection timed out (127.0.0.1)\n"
                                   "OSError : [0115] : Operation now in progress\n"
                                   "DBError : [20002] : Adaptive Server connection failed (127.0.0.1)\n";

const char* const kCut = "quorvane: DBError : [20017] : Unexpected EOF from the server\n";
// A backup the connection broke under: the library's words, and what they mean.
const std::string kLost = std::string(kCut) + "The server closed the connection.\n";

std::vector<ServerFault> serverFaults()
{
    auto nothing = [](TdsTestServer&) {};
    auto slowBackups = [](TdsTestServer& s) { s.setBackupDelay(std::chrono::minutes(10)); };
    return {
        {"RefusesTheLogin",
         [](TdsTestServer& s) { s.setRefuseLogins(true); },
         {},
         4,
         "quorvane: DBError : [20002] : Adaptive Server connection failed (127.0.0.1)\n"
         "Login failed for user 'sa'.\n"},
        {"IsNotListening",
         [](TdsTestServer& s) { s.stopListening(); },
         {},
         4,
         "quorvane: DBError : [20009] : Unable to connect: Adaptive Server is unavailable or does not exist "
         "(127.0.0.1)\nOSError : [0111] : Connection refused\n"},
        {"NeverAnswersTheLogin", [](TdsTestServer& s) { s.setSilentLogin(true); }, {}, 4, kTimedOutLogin},
        {"DropsTheConnectionAfterTheLogin",
         [](TdsTestServer& s) { s.setDropAfterLogin(true); },
         {},
         4,
         "quorvane: The server closed the connection.\n"},
        {"StopsAnsweringAfterTheLogin",
         [](TdsTestServer& s) { s.setSilentAfterLogin(true); },
         {},
         4,
         "quorvane: DBError : [20003] : Adaptive Server connection timed out\n"},
        {"DiesDuringTheBackup", [](TdsTestServer& s) { s.setDropDuringBackup(true); }, {}, 5, kLost},
        {"CutsTheConnectionDuringTheBackup", slowBackups, [](TdsTestServer& s) { s.dropConnections(); }, 5, kLost},
        {"StopsDuringTheBackup", slowBackups, [](TdsTestServer& s) { s.stop(); }, 5, kLost},
        {"DropsTheConnectionAtTheClosingRollback", [](TdsTestServer& s) { s.setDropAtRollback(true); }, {}, 6, kCut},
        {"AnswersEverything", nothing, {}, 0, ""},
    };
}

} // namespace

TEST_P(UnattendedRunAgainstAFailingServer, ReportsExitsWithItsStatusAndLeavesNothingBehind)
{
    const ServerFault& fault = GetParam();
    TdsTestServer server;
    writeSavedConnections(dir_.path(), {{"Sede", server.address(), 0, "sa", "secret"}});
    fault.before(server);
    std::atomic<bool> finished = false;
    std::thread during;
    if (fault.duringBackup)
        during = std::thread([&] {
            while (!finished)
                if (server.waitForBackupsStarted(1, std::chrono::milliseconds(50)))
                    return fault.duringBackup(server);
        });

    ProcessResult r =
        runProcess({program_.string(), "Sede", "master", serverDisk_.file("x.bak")}, {}, kHeadless, kHangsAfterMs);
    finished = true;
    if (during.joinable())
        during.join();

    EXPECT_EQ(r.status, fault.status) << r.err;
    EXPECT_EQ(r.err, fault.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(processesRunning(program_), std::vector<int>{});
    EXPECT_TRUE(connectionsCloseEventually(server)) << server.openConnections() << " connections left open";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedRunAgainstAFailingServer, testing::ValuesIn(serverFaults()),
                         [](const testing::TestParamInfo<ServerFault>& info) { return std::string(info.param.name); });
