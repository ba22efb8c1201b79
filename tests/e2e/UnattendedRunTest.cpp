// The unattended backup as a scheduler runs it: the built program, copied
// beside a list.srv, with no display and no Qt platform variable, against the
// TDS test server.

#include "Process.h"
#include "RawTable.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"
#include "TerminalProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane::test;

namespace {

// Writes "abc" into the port of the `record`-th row (from 0) of the table, as
// another dBase program could: a saved connection that cannot be applied.
void spoilPort(const std::filesystem::path& table, std::size_t record)
{
    const TableLayout t = layoutOf(table.string());
    const Column port = t.columns.at("PORT");
    std::string spoiled(port.width, ' ');
    spoiled.replace(port.width - 3, 3, "abc");
    writeAt(table.string(), t.headerLength + record * t.recordLength + port.offset, spoiled);
}

// The key of the saved passwords that this test process (and the programs it
// starts) seals and opens them with; see TestConfigHome.cpp.
std::filesystem::path keyFile()
{
    return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "quorvane" / "quorvane.key";
}

// What the run says of a key file or credential it refuses.
std::string keyRefused(const std::string& what, const std::string& reason)
{
    return "quorvane: The " + what + " " + reason + "\n";
}

const std::string kNewKeyAdvice = "remove it so that a new key is made, then enter the saved passwords again.";

const std::map<std::string, std::string> kHeadless = {
    {"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "\x01"}};

class UnattendedRun : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = dir_.file("quorvane");
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", program_);
    }

    TdsTestServerOptions options()
    {
        TdsTestServerOptions o;
        o.logins = {{"backup", "pw1"}, {"sa", "segreto"}};
        o.databases = {{"master"}, {"Vendite"}, {"Città"}, {"odd]name"}};
        return o;
    }

    void saveConnections(const TdsTestServer& server)
    {
        writeSavedConnections(dir_.path(), {{"Archivio", "127.0.0.1:1", 0, "nobody", "x"},
                                            {"Produzione", server.address(), 1433, "backup", "pw1"},
                                            {"Sede", server.address(), 0, "sa", "segreto"}});
    }

    ProcessResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> argv{program_};
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(kHeadless.begin(), kHeadless.end());
        return runProcess(argv, {}, env, 120000);
    }

    ProcessResult list(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const std::string& input = {})
    {
        std::vector<std::string> argv{std::string(QUORVANE_BIN_DIR) + "/quorvane-list"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, input, env);
    }

    static std::string backupBatch(const TdsTestServer& server)
    {
        for (const auto& b : server.batches())
            if (b.rfind("BACKUP", 0) == 0)
                return b;
        return {};
    }

    TempDir dir_;
    TempDir serverDisk_;
    std::string program_;
};

} // namespace

TEST_F(UnattendedRun, BacksUpSilentlyAndExitsZero)
{
    TdsTestServer server(options());
    saveConnections(server);
    std::string file = serverDisk_.file("vendite.bak");
    ProcessResult r = run({"Produzione", "Vendite", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(backupBatch(server), "BACKUP DATABASE [Vendite] TO DISK = N'" + file + "' WITH FORMAT");
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"backup"});
}

TEST_F(UnattendedRun, FurtherArgumentsAndOtherCapitalsChangeNothing)
{
    TdsTestServer server(options());
    saveConnections(server);
    std::string file = serverDisk_.file("s.bak");
    ProcessResult r = run({"SEDE", "master", file, "ignored", "too"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(UnattendedRun, QuotedArgumentsWithBlanksBracketsAndQuotesArriveWhole)
{
    TdsTestServer server(options());
    writeSavedConnections(dir_.path(), {{"Sede dell'ufficio", server.address(), 0, "sa", "segreto"}});
    std::string file = serverDisk_.file("l'archivio di città.bak");
    std::string command = "'" + program_ + "' \"Sede dell'ufficio\" 'odd]name' \"" + file + "\"";
    ProcessResult r = runProcess({"/bin/sh", "-c", command}, {}, kHeadless, 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backupBatch(server), "BACKUP DATABASE [odd]]name] TO DISK = N'" +
                                       serverDisk_.file("l''archivio di città.bak") + "' WITH FORMAT");
    EXPECT_TRUE(std::filesystem::exists(file));
}

struct FailureCase {
    const char* name;
    std::function<void(const std::filesystem::path& dir, TdsTestServer& server)> arrange;
    std::vector<std::string> args; // "<file>" stands for a backup file on the server's disk
    int status;
    std::string message; // the whole of standard error; <dir> and <key> stand for paths
    bool loggedIn; // the run got as far as a login
    std::map<std::string, std::string> env = {}; // "<dir>" stands for the program's folder
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UnattendedFailure : public UnattendedRun, public testing::WithParamInterface<FailureCase> {};

TEST_P(UnattendedFailure, ReportsOnStandardErrorWithItsStatus)
{
    const FailureCase& c = GetParam();
    TdsTestServer server(options());
    saveConnections(server);
    c.arrange(dir_.path(), server);
    if (IsSkipped())
        return;
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(a == "<file>" ? serverDisk_.file("x.bak") : a);
    auto placed = [this](std::string text) {
        for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
            text.replace(at, 5, dir_.path().string());
        for (std::size_t at; (at = text.find("<key>")) != std::string::npos;)
            text.replace(at, 5, keyFile().string());
        return text;
    };
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : c.env)
        env[name] = placed(value);
    ProcessResult r = run(args, env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, placed(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(server.loggedInUsers().size(), c.loggedIn ? 1u : 0u);
    // After a failure nothing more is said to the server.
    for (const auto& batch : server.batches())
        EXPECT_EQ(batch.find("rollback"), std::string::npos) << batch;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedFailure,
    testing::Values(
        FailureCase{"MissingTable",
                    [](const std::filesystem::path& d, TdsTestServer&) { std::filesystem::remove(d / "list.srv"); },
                    {"Sede", "master", "<file>"},
                    2,
                    "quorvane: Open: file not found: \"<dir>/list.srv\".\n",
                    false},
        FailureCase{"NotATable",
                    [](const std::filesystem::path& d, TdsTestServer&) {
                        std::ofstream(d / "list.srv", std::ios::trunc) << "not a table\n";
                    },
                    {"Sede", "master", "<file>"},
                    2,
                    "quorvane: Invalid DBF file.\n",
                    false},
        FailureCase{"UnknownDescription",
                    [](const std::filesystem::path&, TdsTestServer&) {},
                    {"Nessuna", "master", "<file>"},
                    3,
                    "quorvane: no saved connection is described as \"Nessuna\".\n",
                    false},
        FailureCase{"RefusedLogin",
                    [](const std::filesystem::path&, TdsTestServer& s) { s.setRefuseLogins(true); },
                    {"Sede", "master", "<file>"},
                    4,
                    "quorvane: DBError : [20002] : Adaptive Server connection failed (127.0.0.1)\n"
                    "Login failed for user 'sa'.\n",
                    false},
        FailureCase{"MissingDatabase",
                    [](const std::filesystem::path&, TdsTestServer&) {},
                    {"Sede", "Assente", "<file>"},
                    5,
                    "quorvane: Database 'Assente' does not exist. Make sure that the name is entered correctly.\n"
                    "BACKUP DATABASE is terminating abnormally.\n",
                    true},
        FailureCase{"FoundRowCannotBeApplied",
                    [](const std::filesystem::path& d, TdsTestServer&) { spoilPort(d / "list.srv", 2); },
                    {"Sede", "master", "<file>"},
                    2,
                    "quorvane: \"abc\" is not a valid integer\n",
                    false},
        // A password that cannot be unsealed fails as the saved connection
        // that holds it, before any server is asked.
        FailureCase{"KeyFileReadableByOthers",
                    [](const std::filesystem::path&, TdsTestServer&) {
                        std::filesystem::permissions(keyFile(), std::filesystem::perms::others_read,
                                                     std::filesystem::perm_options::add);
                    },
                    {"Sede", "master", "<file>"},
                    2,
                    keyRefused("key file", "\"<key>\" can be read or changed by other users: make it its owner's "
                                           "alone with chmod 600 \"<key>\"."),
                    false},
        FailureCase{"KeyFileIsALink",
                    [](const std::filesystem::path& d, TdsTestServer&) {
                        std::filesystem::rename(keyFile(), d / "moved.key");
                        std::filesystem::create_symlink(d / "moved.key", keyFile());
                    },
                    {"Sede", "master", "<file>"},
                    2,
                    keyRefused("key file", "\"<key>\" is not a regular file: put the key file itself in its "
                                           "place, or " +
                                               kNewKeyAdvice),
                    false},
        FailureCase{"KeyFileIsAFifo",
                    [](const std::filesystem::path&, TdsTestServer&) {
                        std::filesystem::remove(keyFile());
                        ASSERT_EQ(mkfifo(keyFile().c_str(), 0600), 0);
                    },
                    {"Sede", "master", "<file>"},
                    2,
                    keyRefused("key file", "\"<key>\" is not a regular file: put the key file itself in its "
                                           "place, or " +
                                               kNewKeyAdvice),
                    false},
        FailureCase{
            "KeyFileOfTheWrongSize",
            [](const std::filesystem::path&, TdsTestServer&) { std::filesystem::resize_file(keyFile(), 31); },
            {"Sede", "master", "<file>"},
            2,
            keyRefused("key file", "\"<key>\" is damaged (a key is 32 bytes long): restore it, or " + kNewKeyAdvice),
            false},
        FailureCase{"KeyFileOfAnotherUser",
                    [](const std::filesystem::path&, TdsTestServer&) {
                        if (geteuid() != 0)
                            GTEST_SKIP() << "only root can give the key file to another user";
                        ASSERT_EQ(chown(keyFile().c_str(), 65534, 65534), 0);
                    },
                    {"Sede", "master", "<file>"},
                    2,
                    keyRefused("key file", "\"<key>\" belongs to another user: if it is this user's key, give "
                                           "it to them with chown; otherwise " +
                                               kNewKeyAdvice),
                    false},
        FailureCase{"CredentialOfTheWrongSize",
                    [](const std::filesystem::path& d, TdsTestServer&) {
                        std::filesystem::create_directory(d / "credentials");
                        std::ofstream(d / "credentials" / "quorvane.key") << "short";
                    },
                    {"Sede", "master", "<file>"},
                    2,
                    keyRefused("credential", "\"<dir>/credentials/quorvane.key\" is damaged (a key is 32 bytes "
                                             "long): restore it, or " +
                                                 kNewKeyAdvice),
                    false,
                    {{"CREDENTIALS_DIRECTORY", "<dir>/credentials"}}},
        FailureCase{"PasswordSealedUnderAnotherKey",
                    [](const std::filesystem::path&, TdsTestServer&) { std::filesystem::remove(keyFile()); },
                    {"Sede", "master", "<file>"},
                    2,
                    "quorvane: The saved password of \"Sede\" cannot be read on this machine: its key file \"" +
                        keyFile().string() +
                        "\" is not there. Run as the user who saved the password (with that user's home folder), "
                        "whose key it needs.\n",
                    false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// "--help" or "--version" alone answer on standard output and end, with no
// display needed (the window would open otherwise); as the first of three
// arguments it is a description like any other.
TEST_F(UnattendedRun, HelpAndVersionAloneAnswerWithoutAWindow)
{
    TdsTestServer server(options());
    saveConnections(server);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outStart;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage:\n  quorvane ", ""},
        {{"--version"}, 0, "quorvane 1.", ""},
        {{"--help", "master", "x.bak"}, 3, "", "quorvane: no saved connection is described as \"--help\".\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(server.loggedInUsers().empty());
}

TEST_F(UnattendedRun, AppliesOnlyTheRowItFoundSoABadFirstRowBreaksNoOtherBackup)
{
    TdsTestServer server(options());
    saveConnections(server);
    spoilPort(dir_.path() / "list.srv", 0); // Archivio, the first in description order
    std::string file = serverDisk_.file("s.bak");
    ProcessResult r = run({"Sede", "master", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(UnattendedRun, OneOrTwoArgumentsThatLookLikeQtOptionsAreNotRead)
{
    // Qt would take "-platform x" for a platform plugin it cannot find and
    // abort; the program must open its window on the platform of the
    // environment instead and stay open until it is ended.
    // The built program itself: the windows' library lies beside it.
    std::vector<std::string> argv{std::string(QUORVANE_BIN_DIR) + "/quorvane", "-platform", "x"};
    ProcessResult r = runProcess(argv, {}, {{"QT_QPA_PLATFORM", "offscreen"}}, 5000);
    EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
    EXPECT_NE(r.err.find("[killed after time-out]"), std::string::npos) << r.err;
}

TEST_F(UnattendedRun, ProgramFolderThatCannotBeFoundIsReportedOnce)
{
    // /proc hidden in a mount namespace of our own: the program cannot tell
    // where its file lies.
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer reads /proc itself to find the program's stack, and
    // reports false errors without it; the plain build runs this case.
    GTEST_SKIP() << "AddressSanitizer needs /proc";
#endif
    if (runProcess({"/usr/bin/unshare", "-rm", "true"}).status != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    const std::string program = std::string(QUORVANE_BIN_DIR) + "/quorvane";
    const std::string message =
        "quorvane: The folder of the program cannot be determined: No such file or directory.\n";
    for (const auto& [args, status] : std::vector<std::pair<std::string, int>>{{"", 1}, {" Sede master x.bak", 2}}) {
        const std::string script = "mount -t tmpfs none /proc && exec '" + program + "'" + args;
        ProcessResult r = runProcess({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script}, {},
                                     {{"QT_QPA_PLATFORM", "offscreen"}}, 60000);
        EXPECT_EQ(r.status, status) << args << r.err;
        EXPECT_EQ(r.err, message) << args;
    }
}

TEST_F(UnattendedRun, LeavesNoCoreFileThatCouldHoldThePassword)
{
    TempDir work;
    if (!coreFilesAreWritten(work.path()))
        GTEST_SKIP() << "this machine writes no core file where the test can see it";
    TdsTestServer server(options());
    saveConnections(server);
    server.setBackupDelay(std::chrono::minutes(10));
    TerminalProcess run({program_, "Sede", "master", serverDisk_.file("x.bak")}, work.path(), true);
    ASSERT_TRUE(server.waitForBackupsStarted(1, std::chrono::seconds(60)));

    kill(run.pid(), SIGQUIT);
    const int status = run.wait();

    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_FALSE(WCOREDUMP(status));
}

TEST_F(UnattendedRun, ServerDroppingTheConnectionDuringTheBackupFailsWithoutHanging)
{
    TdsTestServer server(options());
    saveConnections(server);
    server.setDropDuringBackup(true);
    ProcessResult r = run({"Sede", "master", serverDisk_.file("x.bak")});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(r.err.rfind("quorvane: DBError : [", 0), 0u) << r.err;
}

TEST_F(UnattendedRun, HostNobodyListensOnGivesTheLibrarysTwoLines)
{
    TdsTestServer server(options());
    saveConnections(server);
    ProcessResult r = run({"Archivio", "master", serverDisk_.file("x.bak")});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.err.rfind("quorvane: DBError : [20009] : ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nOSError : [0111] : "), std::string::npos) << r.err;
}

// The key of the saved passwords from the user's own file or, for a service,
// from a systemd credential made from it: both serve quorvane-list and the
// run; another user's key serves neither and nothing is sent.
TEST_F(UnattendedRun, EitherSourceOfTheKeyServesTheRunAndQuorvaneList)
{
    TdsTestServer server(options());
    TempDir ownersConfig, strangersConfig, credentials;
    const std::map<std::string, std::string> asOwner = {{"XDG_CONFIG_HOME", ownersConfig.path().string()}};
    const std::map<std::string, std::string> asService = {{"XDG_CONFIG_HOME", strangersConfig.path().string()},
                                                          {"CREDENTIALS_DIRECTORY", credentials.path().string()}};
    const std::map<std::string, std::string> asStranger = {{"XDG_CONFIG_HOME", strangersConfig.path().string()}};
    const std::string d = dir_.path().string();
    ASSERT_EQ(list({"init", d}, asOwner).status, 0);
    ProcessResult r =
        list({"add", "--dir", d, "--descr", "Sede", "--host", "127.0.0.1:1", "--user", "sa", "--password-stdin"},
             asOwner, "segreto\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // What systemd hands the service: the owner's key, read-only.
    const std::string ownersKey = ownersConfig.file("quorvane/quorvane.key");
    std::filesystem::copy_file(ownersKey, credentials.file("quorvane.key"));
    std::filesystem::permissions(credentials.file("quorvane.key"), std::filesystem::perms::owner_read);

    // Pointing the row at the server keeps its password only if the key opens it.
    r = list({"set", "--dir", d, "--descr", "Sede", "--host", server.address()}, asService);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"Sede", "master", serverDisk_.file("service.bak")}, asService);
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"Sede", "master", serverDisk_.file("owner.bak")}, asOwner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.loggedInUsers(), (std::vector<std::string>{"sa", "sa"}));

    r = run({"Sede", "master", serverDisk_.file("stranger.bak")}, asStranger);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quorvane: The saved password of \"Sede\" cannot be read on this machine: its key file \"" +
                         strangersConfig.file("quorvane/quorvane.key") +
                         "\" is not there. Run as the user who saved the password (with that user's home "
                         "folder), whose key it needs.\n");

    std::filesystem::permissions(ownersKey, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    r = run({"Sede", "master", serverDisk_.file("exposed.bak")}, asOwner);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quorvane: The key file \"" + ownersKey +
                         "\" can be read or changed by other users: make it its owner's alone with chmod 600 \"" +
                         ownersKey + "\".\n");
    EXPECT_EQ(server.loggedInUsers(), (std::vector<std::string>{"sa", "sa"}));
}
