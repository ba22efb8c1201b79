// quorvane-list, the command-line keeper of saved connections, run as a
// process: what only a process shows (its streams, the terminal at the
// password prompt, signals, core files).

#include "Fixtures.h"
#include "Process.h"
#include "TempDir.h"
#include "TerminalProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace quorvane::test;

namespace {

ProcessResult list(const std::vector<std::string>& args, const std::string& input = {})
{
    std::vector<std::string> argv{std::string(QUORVANE_BIN_DIR) + "/quorvane-list"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input);
}

} // namespace

// The program around the commands (tests/cli runs them in-process): its
// standard streams, its exit statuses, and a table another run reads back.
TEST(QuorvaneList, AsAProgramReadsStandardInputAndAnswersWithItsStatuses)
{
    TempDir dir;
    const std::string d = dir.path().string();
    ProcessResult r = list({"init", d});
    ASSERT_EQ(r.status, 0) << r.err;
    r = list({"--dir", d, "add", "--descr", "Sede", "--host", "srv1", "--user", "sa", "--password-stdin"}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = list({"show", "--dir", d});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Sede\tsrv1\t0\tsa\n");
    EXPECT_EQ(runOracle({"check", d}).status, 0);

    r = list({"frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("quorvane-list: unknown command frobnicate\n\nUsage:\n", 0), 0u) << r.err;
    r = list({"remove", "--dir", d, "--descr", "Nessuna"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvane-list: no saved connection is described as \"Nessuna\"\n");
    r = list({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
    r = list({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("quorvane-list 1.", 0), 0u) << r.out;
}

// At the password prompt: the echo is off while the user types, back on
// however the program ends there, and no core file can hold what was typed.
class QuorvaneListAtThePrompt : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(list({"init", dir_.path().string()}).status, 0); }

    std::unique_ptr<TerminalProcess> startAdd(bool allowCoreFile = false)
    {
        auto add = std::make_unique<TerminalProcess>(
            std::vector<std::string>{std::string(QUORVANE_BIN_DIR) + "/quorvane-list", "add", "--dir",
                                     dir_.path().string(), "--descr", "Sede"},
            work_.path(), allowCoreFile);
        EXPECT_TRUE(add->waitForOutput("Password: ", std::chrono::seconds(30))) << add->output();
        return add;
    }

    // The echo goes off just after the prompt is written.
    static bool echoGoesOff(const TerminalProcess& add)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((add.settings().c_lflag & ECHO) != 0)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        return true;
    }

    TempDir dir_;
    TempDir work_;
};

TEST_F(QuorvaneListAtThePrompt, TypedPasswordIsSavedAndTheEchoComesBack)
{
    auto add = startAdd();
    ASSERT_TRUE(echoGoesOff(*add));
    add->type("Segreto1\r");
    const int status = add->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << add->output();
    EXPECT_NE(add->settings().c_lflag & ECHO, 0u);
    EXPECT_EQ(add->output().find("Segreto1"), std::string::npos) << add->output();
    EXPECT_EQ(list({"show", "--dir", dir_.path().string()}).out, "Sede\t\t0\t\n");
}

TEST_F(QuorvaneListAtThePrompt, CtrlCEndsTheProgramWithTheEchoBackOn)
{
    auto add = startAdd();
    ASSERT_TRUE(echoGoesOff(*add));
    add->type("half\x03");
    const int status = add->wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(add->settings().c_lflag & ECHO, 0u);
    EXPECT_EQ(list({"show", "--dir", dir_.path().string()}).out, "");
}

TEST_F(QuorvaneListAtThePrompt, LeavesNoCoreFileThatCouldHoldThePassword)
{
    if (!coreFilesAreWritten(work_.path()))
        GTEST_SKIP() << "this machine writes no core file where the test can see it";
    auto add = startAdd(true);
    ASSERT_TRUE(echoGoesOff(*add));
    add->type("half typed");
    kill(add->pid(), SIGQUIT);
    const int status = add->wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_NE(add->settings().c_lflag & ECHO, 0u);
}
