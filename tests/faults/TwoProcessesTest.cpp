// Two processes on one table. This test process edits a row and holds its
// lock, as the window does while a row is being changed; meanwhile the built
// quorvane-list and quorvane work on the same table: the locked row is
// refused to them, every other row is theirs, and a backup reads the row as
// last saved. Then the editor saves, and both changes are kept.

#include "SavedRows.h"

#include "Fixtures.h"
#include "Process.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

const std::map<std::string, std::string> kHeadless = {
    {"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "\x01"}};

std::string listProgram() { return std::string(QUORVANE_BIN_DIR) + "/quorvane-list"; }

std::map<std::string, std::string> tableFiles(const std::filesystem::path& dir)
{
    auto files = folderContents(dir);
    return {{"list.srv", files["list.srv"]}, {"list.mdx", files["list.mdx"]}};
}

std::string replaced(std::string text, const std::string& mark, const std::string& with)
{
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), with);
    return text;
}

struct OtherProcess {
    const char* name;
    std::vector<std::string> args; // "list" runs quorvane-list, "run" the unattended backup
    std::string input;
    int status;
    std::string err;
    bool changesTheTable;
    std::string shownAfterBothSaved; // quorvane-list show once the editor has saved
};

void PrintTo(const OtherProcess& c, std::ostream* out) { *out << c.name; }

class EditorHoldingARow : public testing::Test {
protected:
    void SetUp() override
    {
        TdsTestServerOptions options;
        options.logins = {{"backup", "pw1"}, {"sa", "secret"}, {"pending", "x"}};
        server_ = std::make_unique<TdsTestServer>(options);
        host_ = server_->address();
        program_ = dir_.path() / "quorvane";
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", program_);
        writeSavedConnections(dir_.path(),
                              {{"Archivio", host_, 0, "sa", "secret"}, {"Sede", host_, 0, "backup", "pw1"}});
        // The editor: the row Sede, changed but not saved.
        openTableIn(editor_, dir_.path());
        moveToDescription(editor_, "Sede");
        editor_.edit();
        editor_.setFieldText("user", "pending");
        editor_.setFieldText("pass", "x");
    }

    ProcessResult runOther(const OtherProcess& c)
    {
        std::vector<std::string> argv;
        if (c.args.front() == "list") {
            argv = {listProgram(), c.args[1], "--dir", dir_.path().string()};
            argv.insert(argv.end(), c.args.begin() + 2, c.args.end());
        } else {
            argv = {program_.string()};
            for (auto it = c.args.begin() + 1; it != c.args.end(); ++it)
                argv.push_back(replaced(*it, "<disk>", serverDisk_.path().string()));
        }
        return runProcess(argv, c.input, kHeadless, 120000);
    }

    std::unique_ptr<TdsTestServer> server_;
    std::string host_;
    TempDir dir_;
    TempDir serverDisk_;
    std::filesystem::path program_;
    SavedConnectionsTable editor_;
};

class WhileAnotherProcessEdits : public EditorHoldingARow, public testing::WithParamInterface<OtherProcess> {};

std::vector<OtherProcess> otherProcesses()
{
    const std::string bothSaved = "Archivio\t<host>\t0\tsa\nSede\t<host>\t0\tpending\n";
    return {
        {"ChangesTheSameRow",
         {"list", "set", "--descr", "Sede", "--host", "elsewhere"},
         "",
         1,
         "quorvane-list: Record locked.\n",
         false,
         bothSaved},
        {"DeletesTheSameRow",
         {"list", "remove", "--descr", "Sede"},
         "",
         1,
         "quorvane-list: Record locked.\n",
         false,
         bothSaved},
        {"ChangesAnotherRow",
         {"list", "set", "--descr", "Archivio", "--host", "elsewhere"},
         "",
         0,
         "",
         true,
         "Archivio\telsewhere\t0\tsa\nSede\t<host>\t0\tpending\n"},
        {"DeletesAnotherRow", {"list", "remove", "--descr", "Archivio"}, "", 0, "", true, "Sede\t<host>\t0\tpending\n"},
        {"AddsARow",
         {"list", "add", "--descr", "Nuova", "--host", "h", "--password-stdin"},
         "pw\n",
         0,
         "",
         true,
         "Archivio\t<host>\t0\tsa\nNuova\th\t0\t\nSede\t<host>\t0\tpending\n"},
        {"BacksUpThroughTheSameRow", {"run", "Sede", "master", "<disk>/sede.bak"}, "", 0, "", false, bothSaved},
    };
}

} // namespace

TEST_P(WhileAnotherProcessEdits, TheLockedRowIsRefusedOthersWorkAndBothChangesAreKept)
{
    const OtherProcess& c = GetParam();
    auto before = tableFiles(dir_.path());

    ProcessResult r = runOther(c);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tableFiles(dir_.path()) != before, c.changesTheTable);

    editor_.post();
    ProcessResult shown = runProcess({listProgram(), "show", "--dir", dir_.path().string()});
    EXPECT_EQ(shown.out, replaced(c.shownAfterBothSaved, "<host>", host_)) << shown.err;
    EXPECT_EQ(runOracle({"check", dir_.path().string()}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WhileAnotherProcessEdits, testing::ValuesIn(otherProcesses()),
                         [](const testing::TestParamInfo<OtherProcess>& info) { return std::string(info.param.name); });

TEST_F(EditorHoldingARow, ABackupLogsInWithTheRowAsLastSaved)
{
    ProcessResult r = runOther({"", {"run", "Sede", "master", "<disk>/sede.bak"}, "", 0, "", false, ""});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server_->loggedInUsers(), std::vector<std::string>{"backup"});

    editor_.post();
    r = runOther({"", {"run", "Sede", "master", "<disk>/sede.bak"}, "", 0, "", false, ""});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server_->loggedInUsers(), (std::vector<std::string>{"backup", "pending"}));
}

TEST(TwoProcesses, AnEditorThatCrashesLeavesNoLockBehind)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Sede", "h", 0, "u", "p"}});
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
        SavedConnectionsTable table;
        openTableIn(table, dir.path());
        table.edit();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    // Ends the editor however the test ends.
    struct Crash {
        pid_t pid;
        void now()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = 0;
        }
        ~Crash() { now(); }
    } crash{editor};
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::vector<std::string> set = {listProgram(), "set",  "--dir",  dir.path().string(),
                                    "--descr",     "Sede", "--host", "h2"};
    EXPECT_EQ(runProcess(set).err, "quorvane-list: Record locked.\n");

    crash.now();
    ProcessResult r = runProcess(set);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runProcess({listProgram(), "show", "--dir", dir.path().string()}).out, "Sede\th2\t0\tu\n");
}

// The window keeps the table open for hours; another copy may rebuild the
// index meanwhile (after some program's crash left it behind the table).
TEST(TwoProcesses, AnIndexRebuiltByAnotherProcessGetsTheNextSavesKey)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Archivio", "h", 0, "u", "p"}, {"Sede", "h", 0, "u", "p"}});
    SavedConnectionsTable window;
    openTableIn(window, dir.path());

    std::string index = folderContents(dir.path())["list.mdx"];
    std::vector<std::string> add = {listProgram(), "add", "--dir", dir.path().string(), "--password-stdin", "--descr"};
    add.push_back("Behind");
    ASSERT_EQ(runProcess(add, "p\n").status, 0);
    std::ofstream(dir.path() / "list.mdx", std::ios::binary | std::ios::trunc) << index; // the key of Behind is lost
    add.back() = "Rebuilder";
    ASSERT_EQ(runProcess(add, "p\n").status, 0); // its opening rebuilds the index

    window.append();
    window.setFieldText("descr", "From the window");
    window.post();

    OracleResult check = runOracle({"check", dir.path().string()});
    EXPECT_EQ(check.status, 0) << testing::PrintToString(check.lines);
}

TEST(TwoProcesses, AnIndexRebuiltDuringASaveHoldsOtherProcessesChanges)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Archivio", "h", 0, "u", "p"}, {"Sede", "h", 0, "u", "p"}});
    SavedConnectionsTable window;
    openTableIn(window, dir.path());

    ProcessResult renamed =
        runProcess({listProgram(), "set", "--dir", dir.path().string(), "--descr", "Archivio", "--new-descr", "Zona"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    // The index is damaged before the window's next save, which rebuilds it.
    std::filesystem::resize_file(dir.path() / "list.mdx", 0);
    window.append();
    window.setFieldText("descr", "Nuova");
    window.post();

    OracleResult check = runOracle({"check", dir.path().string()});
    EXPECT_EQ(check.status, 0) << testing::PrintToString(check.lines);
    EXPECT_EQ(runProcess({listProgram(), "show", "--dir", dir.path().string()}).out,
              "Nuova\t\t0\t\nSede\th\t0\tu\nZona\th\t0\tu\n");
}
