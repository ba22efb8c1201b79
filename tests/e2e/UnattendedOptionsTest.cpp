// The unattended run's options as a scheduler or an administrator at a
// terminal gives them: the built program, copied beside a list.srv, against
// the TDS test server.

#include "Process.h"
#include "SavedConnections.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"
#include "TerminalProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include <sys/wait.h>

using namespace quorvane::test;

namespace {

const std::map<std::string, std::string> kHeadless = {
    {"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "\x01"}};

class UnattendedOptions : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = dir_.file("quorvane");
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", program_);
    }

    static TdsTestServerOptions options()
    {
        TdsTestServerOptions o;
        o.logins = {{"backup", "pw1"}};
        o.databases = {{"master"}, {"tempdb"}, {"Vendite"}, {"Bad"}, {"Magazzino"}};
        return o;
    }

    void save(const TdsTestServer& server)
    {
        writeSavedConnections(dir_.path(), {{"Produzione", server.address(), 0, "backup", "pw1"}});
    }

    ProcessResult run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{program_};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, {}, kHeadless, 120000);
    }

    TempDir dir_;
    TempDir disk_;
    std::string program_;
};

} // namespace

TEST_F(UnattendedOptions, VerifiedCopyOnlyCompressedBackupIntoADatedFile)
{
    TdsTestServer server(options());
    save(server);
    const std::string before = today();
    ProcessResult r = run(
        {"Produzione", "Vendite", disk_.file("{database}_{date}_{time}.bak"), "--verify", "--copy-only", "--compress"});
    const std::string after = today();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(disk_.path()))
        files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(files[0], parts, std::regex(R"(Vendite_(\d{4}-\d\d-\d\d)_\d{6}\.bak)"))) << files[0];
    EXPECT_TRUE(parts[1] == before || parts[1] == after) << files[0];

    const std::string file = disk_.file(files[0]);
    const std::vector<std::string> expected{"BACKUP DATABASE [Vendite] TO DISK = N'" + file +
                                                "' WITH FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION",
                                            "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH CHECKSUM"};
    EXPECT_EQ(backupBatches(server), expected);
}

struct StatusCase {
    const char* name;
    std::function<void(TdsTestServerOptions&)> arrange;
    std::vector<std::string> args; // after the description; "<file>" is a file on the server's disk
    int status;
    std::string message; // the whole of standard error; <file> as above
    bool loggedIn;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class UnattendedOptionStatus : public UnattendedOptions, public testing::WithParamInterface<StatusCase> {};

TEST_P(UnattendedOptionStatus, ReportsOnStandardErrorWithItsStatus)
{
    const StatusCase& c = GetParam();
    TdsTestServerOptions o = options();
    c.arrange(o);
    TdsTestServer server(o);
    save(server);
    const auto placed = [this](std::string text) {
        for (std::size_t at; (at = text.find("<file>")) != std::string::npos;)
            text.replace(at, 6, disk_.file("x.bak"));
        return text;
    };
    std::vector<std::string> args{"Produzione"};
    for (const auto& a : c.args)
        args.push_back(placed(a));
    ProcessResult r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, placed(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(server.loggedInUsers().size(), c.loggedIn ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedOptionStatus,
    testing::Values(
        StatusCase{"WrittenButNotVerified",
                   [](TdsTestServerOptions& o) { o.corruptBackups = true; },
                   {"Vendite", "<file>", "--verify"},
                   7,
                   "quorvane: The backup of \"Vendite\" was written to \"<file>\" but its verification failed:\n"
                   "Damage to the backup set was detected.\n"
                   "VERIFY DATABASE is terminating abnormally.\n",
                   true},
        StatusCase{"CompressionRefusedByTheEdition",
                   [](TdsTestServerOptions& o) { o.edition = "express"; },
                   {"Vendite", "<file>", "--compress"},
                   5,
                   "quorvane: BACKUP DATABASE WITH COMPRESSION is not supported on Express Edition (64-bit).\n"
                   "BACKUP DATABASE is terminating abnormally.\n",
                   true},
        StatusCase{"OtherWordsIgnoredAsBefore",
                   [](TdsTestServerOptions&) {},
                   {"Vendite", "<file>", "--verfy", "extra"},
                   0,
                   "",
                   true},
        StatusCase{"EveryDatabaseIntoOneFile",
                   [](TdsTestServerOptions&) {},
                   {"--all-databases", "<file>"},
                   5,
                   "quorvane: With --all-databases the backup file must contain {database}, so that every "
                   "database is written to a file of its own: \"<file>\" does not.\n",
                   false}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(UnattendedOptions, EveryDatabaseGoesOnPastAFailureAndSkipsWhatCannotBeBackedUp)
{
    TdsTestServerOptions o = options();
    o.offlineDatabases = {"Archivio"};
    o.restoringDatabases = {"Magazzino"};
    TdsTestServer server(o);
    save(server);
    // The server cannot write Bad's file: a folder stands in its place.
    std::filesystem::create_directory(disk_.file("Bad.bak"));
    ProcessResult r = run({"Produzione", "--all-databases", disk_.file("{database}.bak"), "--verify"});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(r.out, "2 backed up, 2 skipped, 1 failed; skipped: Archivio (OFFLINE), Magazzino (RESTORING)\n");

    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.err.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << r.err;
    // In name order, as sys.databases gives them.
    EXPECT_EQ(lines[0], "quorvane: Archivio: skipped: the server has it OFFLINE, not ONLINE.");
    EXPECT_EQ(lines[1].rfind("quorvane: Bad: Cannot open backup device '" + disk_.file("Bad.bak") + "'.", 0), 0u)
        << lines[1];
    EXPECT_TRUE(lines[1].ends_with(". BACKUP DATABASE is terminating abnormally.")) << lines[1];
    EXPECT_EQ(lines[2], "quorvane: Magazzino: skipped: the server has it RESTORING, not ONLINE.");

    // One connection, every database but tempdb and the skipped ones, each
    // verified after its backup.
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
    std::vector<std::string> databases;
    for (const std::string& batch : backupBatches(server))
        databases.push_back(batch.substr(0, batch.find(" TO DISK") == std::string::npos ? batch.find(" FROM DISK")
                                                                                        : batch.find(" TO DISK")));
    const std::vector<std::string> expected{"BACKUP DATABASE [Bad]", "BACKUP DATABASE [master]", "RESTORE VERIFYONLY",
                                            "BACKUP DATABASE [Vendite]", "RESTORE VERIFYONLY"};
    EXPECT_EQ(databases, expected);
    EXPECT_TRUE(std::filesystem::exists(disk_.file("master.bak")));
    EXPECT_TRUE(std::filesystem::exists(disk_.file("Vendite.bak")));
}

// A backup taken while the server's clock stood a month back is old: the
// next run with --keep-days has the server delete it, and says so on
// standard output; one whose history cannot be read ends with status 8.
TEST_F(UnattendedOptions, KeepDaysDeletesTheOldBackupsOneLineEachOnStandardOutput)
{
    TdsTestServer server(options());
    save(server);
    const std::string old = disk_.file("Vendite_old.bak");
    server.changeFaults([](TdsFaults& f) { f.clockOffset = -std::chrono::hours(24 * 30); });
    ASSERT_EQ(run({"Produzione", "Vendite", old}).status, 0);
    server.changeFaults([](TdsFaults& f) { f.clockOffset = {}; });

    ProcessResult r = run({"Produzione", "Vendite", disk_.file("{database}_{date}.bak"), "--keep-days", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "deleted " + old + "\n");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(disk_.file("Vendite_" + today() + ".bak")));

    server.setFailHistory(true);
    r = run({"Produzione", "Vendite", disk_.file("again.bak"), "--keep-days", "7"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "quorvane: The SELECT permission was denied on the object 'backupset', database 'msdb', schema "
                     "'dbo'.\n");
    EXPECT_EQ(r.out, "");
}

// At a terminal the server's progress is drawn on one line that is
// rewritten; a run without a terminal prints nothing (the cases above).
TEST_F(UnattendedOptions, ShowsProgressOnOneLineAtATerminal)
{
    TdsTestServerOptions o = options();
    o.backupDelay = std::chrono::milliseconds(1500);
    TdsTestServer server(o);
    save(server);
    TerminalProcess run({program_, "Produzione", "Vendite", disk_.file("v.bak"), "--verify"}, dir_.path());
    ASSERT_TRUE(run.waitForOutput(", verifying", std::chrono::seconds(60))) << run.output();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.output();
    const std::string& out = run.output();
    // Drawn from 0, rewritten in place at each report, the elapsed time
    // beside the percent, and the line ended once the backup is verified.
    EXPECT_EQ(out.rfind("\rVendite: 0% 0:00:00\x1b[K", 0), 0u) << out;
    EXPECT_NE(out.find("\rVendite: 50% 0:00:0"), std::string::npos) << out;
    EXPECT_NE(out.find("\rVendite: 100% 0:00:0"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\rVendite: 100% 0:00:0\\d, verifying\x1b\\[K\r?\n$"))) << out;
    EXPECT_EQ(out.find("quorvane:"), std::string::npos) << out;
}
