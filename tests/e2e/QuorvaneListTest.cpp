// quorvane-list, the command-line keeper of saved connections, run as a process.

#include "Fixtures.h"
#include "Process.h"
#include "TempDir.h"
#include "TerminalProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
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

TEST(QuorvaneList, InitMakesAnOwnerOnlyTableAndRefusesToOverwriteIt)
{
    TempDir dir;
    ProcessResult r = list({"init", dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"list.srv", "list.mdx"}) {
        struct stat st{};
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(runOracle({"check", dir.path().string()}).status, 0);
    std::string before = readFile(dir.file("list.srv"));
    r = list({"init", dir.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("list.srv")), before);
}

TEST(QuorvaneList, AddSetShowRemoveKeepTheTableValidAndThePasswordHidden)
{
    TempDir dir;
    ASSERT_EQ(list({"init", dir.path().string()}).status, 0);
    std::string d = dir.path().string();
    ASSERT_EQ(list({"add", "--dir", d, "--descr", "Sede", "--host", "srv1\\SQLEXPRESS", "--port", "1433", "--user",
                    "sa", "--password-stdin"},
                   "Segreto1\n")
                  .status,
              0);
    ProcessResult r = list({"add", "--dir", d, "--descr", "Archivio", "--host", "arch", "--user", "u",
                            "--password-stdin"},
                           "altro\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = list({"set", "--dir", d, "--descr", "Sede", "--new-descr", "Città", "--port", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = list({"show", "--dir", d});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Archivio\tarch\t0\tu\nCittà\tsrv1\\SQLEXPRESS\t0\tsa\n");
    EXPECT_EQ(readFile(dir.file("list.srv")).find("Segreto1"), std::string::npos);
    EXPECT_EQ(runOracle({"check", d}).status, 0);

    ASSERT_EQ(list({"remove", "--dir", d, "--descr", "Archivio"}).status, 0);
    EXPECT_EQ(list({"show", "--dir", d}).out, "Città\tsrv1\\SQLEXPRESS\t0\tsa\n");
    EXPECT_EQ(runOracle({"check", d}).status, 0);
}

struct BadUse {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string messagePart;
};

TEST(QuorvaneList, BadUseGetsAClearMessageAndChangesNothing)
{
    TempDir dir;
    ASSERT_EQ(list({"init", dir.path().string()}).status, 0);
    std::string d = dir.path().string();
    ASSERT_EQ(list({"add", "--dir", d, "--descr", "Sede", "--password-stdin"}, "pw\n").status, 0);
    std::string before = readFile(dir.file("list.srv"));
    const std::vector<BadUse> cases = {
        {{}, "", 2, "a command is missing"},
        {{"frobnicate"}, "", 2, "unknown command"},
        {{"add", "--dir", d}, "", 2, "add needs --descr"},
        {{"add", "--dir", d, "--descr", "X", "--port", "12ab", "--password-stdin"}, "p\n", 2, "whole number"},
        {{"add", "--dir", d, "--descr", "X", "--port", "99999999999", "--password-stdin"}, "p\n", 2,
         "whole number"},
        {{"add", "--dir", d, "--descr", std::string(51, 'x'), "--password-stdin"}, "p\n", 1, "descr"},
        {{"add", "--dir", d, "--descr", "X"}, "", 1, "--password-stdin"},
        {{"add", "--dir", d, "--descr", "X", "--password-stdin"}, "", 1, "no password"},
        {{"set", "--dir", d, "--descr", "Nessuna", "--host", "h"}, "", 1, "\"Nessuna\""},
        {{"remove", "--dir", d, "--descr", "sede"}, "", 1, "\"sede\""},
        {{"show", "--dir", d + "/missing"}, "", 1, "Open: file not found"},
        {{"show", "--dir", d, "--password-stdin"}, "", 2, "does not go with"},
    };
    for (const auto& c : cases) {
        ProcessResult r = list(c.args, c.input);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined << r.err;
        EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << joined << r.err;
        EXPECT_EQ(r.err.rfind("quorvane-list: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(readFile(dir.file("list.srv")), before);
    EXPECT_EQ(list({"--help"}).status, 0);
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
