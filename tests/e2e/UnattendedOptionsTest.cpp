// The unattended run's options as a scheduler or an administrator at a
// terminal gives them: the built program, copied beside a list.srv, against
// the TDS test server.

#include "DbLibClient.h"
#include "Process.h"
#include "SavedConnections.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"
#include "TerminalProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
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

    // The lines of standard error.
    static std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    TempDir dir_;
    TempDir disk_;
    std::string program_;
};

// What the server's RESTORE HEADERONLY tells of the one backup set in
// `file`, column by column, as an administrator reads it.
std::map<std::string, std::string> headerOf(const TdsTestServer& server, const std::string& file)
{
    DbLibClient::Login login;
    login.address = server.address();
    login.user = "backup";
    login.password = "pw1";
    DbLibClient client(login);
    const std::vector<std::map<std::string, std::string>> sets =
        client.execute("RESTORE HEADERONLY FROM DISK = N'" + file + "'").namedRows();
    return sets.size() == 1 ? sets.front() : std::map<std::string, std::string>{};
}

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
        StatusCase{"LogOfADatabaseInSimple",
                   [](TdsTestServerOptions& o) { o.databases[2].recoveryModel = TdsRecoveryModel::Simple; },
                   {"Vendite", "<file>", "--type", "log"},
                   5,
                   "quorvane: The log of \"Vendite\" cannot be backed up: the database is in the SIMPLE recovery "
                   "model, which keeps no log for backups.\n",
                   true},
        StatusCase{"DifferentialWithoutAFullBackup",
                   [](TdsTestServerOptions&) {},
                   {"Vendite", "<file>", "--type", "differential"},
                   8,
                   "quorvane: \"Vendite\" has no full backup for a differential backup to build on: take a full "
                   "backup first (--type full), or add --full-if-needed.\n"
                   "Cannot perform a differential backup for database \"Vendite\", because a current database "
                   "backup does not exist. Perform a full database backup by reissuing BACKUP DATABASE, omitting the "
                   "WITH DIFFERENTIAL option.\n"
                   "BACKUP DATABASE is terminating abnormally.\n",
                   true},
        StatusCase{"LogWithoutAFullBackupTakesOneWhenAsked",
                   [](TdsTestServerOptions&) {},
                   {"Vendite", "<file>", "--full-if-needed", "--type", "log"},
                   0,
                   "quorvane: Vendite: no full backup for a log backup to follow (none yet, or none since the "
                   "database was last in the SIMPLE recovery model): taking a full backup instead.\n",
                   true},
        StatusCase{"CopyOnlyDifferential",
                   [](TdsTestServerOptions&) {},
                   {"Vendite", "<file>", "--type", "differential", "--copy-only"},
                   5,
                   "quorvane: --copy-only applies to full and log backups only, not to --type differential.\n",
                   false},
        StatusCase{"KindNotKnown",
                   [](TdsTestServerOptions&) {},
                   {"Vendite", "<file>", "--type", "weekly"},
                   1,
                   "quorvane: --type takes full, differential or log, not \"weekly\".\n",
                   false},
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
    EXPECT_EQ(r.out, "2 backed up, 2 skipped, 1 failed; skipped: Archivio (the server has it OFFLINE, not ONLINE), "
                     "Magazzino (the server has it RESTORING, not ONLINE)\n");

    const std::vector<std::string> lines = linesOf(r.err);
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
// standard output; one whose history cannot be read ends with status 10.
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
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "quorvane: The SELECT permission was denied on the object 'backupset', database 'msdb', schema "
                     "'dbo'.\n");
    EXPECT_EQ(r.out, "");
}

// A full backup, a differential one and a log backup, each into the file
// one template names for its kind: the server's own RESTORE HEADERONLY reads
// back a chain whose log sequence numbers join, as a restore needs them.
TEST_F(UnattendedOptions, FullDifferentialAndLogBackupsMakeAChainThatReadsBack)
{
    TdsTestServer server(options());
    save(server);
    const std::string files = disk_.file("{database}_{type}.bak");
    for (const char* kind : {"full", "differential", "log"}) {
        ProcessResult r = run({"Produzione", "Vendite", files, "--type", kind, "--verify"});
        EXPECT_EQ(r.status, 0) << kind << ": " << r.err;
        EXPECT_EQ(r.err, "") << kind;
    }

    const auto full = headerOf(server, disk_.file("Vendite_full.bak"));
    const auto diff = headerOf(server, disk_.file("Vendite_diff.bak"));
    const auto log = headerOf(server, disk_.file("Vendite_log.bak"));
    ASSERT_FALSE(full.empty() || diff.empty() || log.empty());
    for (const auto* set : {&full, &diff, &log}) {
        EXPECT_EQ(set->at("DatabaseName"), "Vendite");
        EXPECT_EQ(set->at("RecoveryModel"), "FULL");
        EXPECT_EQ(set->at("HasBackupChecksums"), "1");
        EXPECT_EQ(set->at("IsCopyOnly"), "0");
    }
    EXPECT_EQ(full.at("BackupType"), "1");
    EXPECT_EQ(diff.at("BackupType"), "5");
    EXPECT_EQ(log.at("BackupType"), "2");
    // The differential builds on the full backup; the log follows it from
    // its first record on, past the differential's last one.
    EXPECT_EQ(diff.at("DifferentialBaseLSN"), full.at("FirstLSN"));
    EXPECT_EQ(diff.at("DatabaseBackupLSN"), full.at("CheckpointLSN"));
    EXPECT_EQ(log.at("FirstLSN"), full.at("FirstLSN"));
    EXPECT_EQ(log.at("DatabaseBackupLSN"), full.at("CheckpointLSN"));
    EXPECT_GT(std::stoull(log.at("LastLSN")), std::stoull(diff.at("LastLSN")));
}

// Every database's log: what has none to back up is left out, each with a
// line, and the run is no failure for it.
TEST_F(UnattendedOptions, EveryDatabasesLogLeavesOutWhatHasNoLogToBackUp)
{
    TdsTestServerOptions o = options();
    o.databases[4].recoveryModel = TdsRecoveryModel::Simple;
    TdsTestServer server(o);
    save(server);
    const std::string files = disk_.file("{database}.{type}");
    ProcessResult first = run({"Produzione", "--all-databases", files});
    ASSERT_EQ(first.status, 0) << first.err;
    server.clearRecords();

    ProcessResult r = run({"Produzione", "--all-databases", files, "--type", "log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesOf(r.err), (std::vector<std::string>{
                                  "quorvane: Magazzino: skipped: it is in the SIMPLE recovery model, which keeps no "
                                  "log for backups.",
                                  "quorvane: master: skipped: only full backups can be taken of master.",
                              }));
    EXPECT_EQ(backupBatches(server),
              (std::vector<std::string>{
                  "BACKUP LOG [Bad] TO DISK = N'" + disk_.file("Bad.log") + "' WITH FORMAT",
                  "BACKUP LOG [Vendite] TO DISK = N'" + disk_.file("Vendite.log") + "' WITH FORMAT",
              }));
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
