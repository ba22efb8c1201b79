// The unattended run against what a real server does, in-process on a
// list.srv of its own: each failure reaches standard error as one clear
// report with the status that says what happened, every text from outside
// escaped, and a connection that breaks is never taken for the server's
// verdict.

#include "CuttingProxy.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "jobs/JobCommandLine.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "startup/UnattendedRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using namespace test;

struct Outcome {
    ExitStatus status;
    std::string errors;
};

class FieldCasesRun : public testing::Test {
protected:
    // The run of `words` after the description, through the saved
    // connection "Sede" to `address` as `user`.
    Outcome run(const std::string& address, std::vector<std::string> words, const std::string& user = "sa",
                const std::string& password = "secret")
    {
        std::filesystem::remove(dir_.file("list.srv"));
        std::filesystem::remove(dir_.file("list.mdx"));
        writeSavedConnections(dir_.path(), {{"Sede", address, 0, user, password}});
        words.insert(words.begin(), "Sede");
        std::ostringstream out, errors;
        const ExitStatus status = UnattendedRun(dir_.file("list.srv"), backupJobOf(words)).run(out, errors);
        return {status, errors.str()};
    }

    // The backup of master into `file` against a server that `options` set up.
    Outcome backUpMaster(const TdsTestServerOptions& options, const std::string& file)
    {
        TdsTestServer server(options);
        return run(server.address(), {"master", file});
    }

    TempDir dir_;
    TempDir disk_;
};

// Windows denying the server's own account the folder is said in one
// sentence after the server's lines: no login's right can mend it.
TEST_F(FieldCasesRun, ABackupDeviceDeniedToTheServerSaysWhoseAccountMustWriteThere)
{
    const Outcome r = backUpMaster({}, "/sys/quorvane.bak");

    EXPECT_EQ(r.status, ExitStatus::BackupFailed);
    EXPECT_EQ(r.errors, "quorvane: Cannot open backup device '/sys/quorvane.bak'. Operating system error 5(Access is "
                        "denied.).\nBACKUP DATABASE is terminating abnormally.\nThe server writes the backup file with "
                        "its own service account, not with this login: that account must be allowed to write to the "
                        "folder.\n");
}

// A session the server kills (596 at severity 21, then the close) is a lost
// connection, and says so.
TEST_F(FieldCasesRun, ASessionTheServerKillsIsALostConnection)
{
    TdsTestServerOptions options;
    options.killDuringBackup = true;
    const Outcome r = backUpMaster(options, disk_.file("m.bak"));

    EXPECT_EQ(r.status, ExitStatus::BackupFailed);
    EXPECT_EQ(r.errors, "quorvane: Cannot continue the execution because the session is in the kill state.\nThe "
                        "server closed the connection.\n");
}

// The logins a server refuses for a reason of its own each say what to do.
TEST_F(FieldCasesRun, EachRefusedLoginSaysWhatToDo)
{
    TdsTestServerOptions options;
    options.databases = {{"master"}, {"Archivio"}, {"Uno"}};
    options.offlineDatabases = {"Archivio"};
    options.logins = {{"sa", "secret"},
                      {.user = "nuovo", .password = "pw", .mustChangePassword = true},
                      {.user = "op", .password = "pw", .defaultDatabase = "Archivio"},
                      {.user = "uno", .password = "pw", .defaultDatabase = "Uno"}};
    TdsTestServer server(options);
    WorkMonitor monitor;
    ServerConnection holder;
    holder.apply({server.address(), 0, "sa", Secret("secret"), {}});
    holder.query("ALTER DATABASE Uno SET SINGLE_USER WITH ROLLBACK IMMEDIATE", monitor);
    holder.apply({server.address(), 0, "uno", Secret("pw"), {}});
    holder.connect(monitor);

    const struct {
        const char* user;
        std::string serverLine;
        std::string explanation;
    } cases[] = {
        {"nuovo", "Login failed for user 'nuovo'. Reason: The password of the account must be changed.",
         "The server requires a new password for this login before it may log in: change it on the server "
         "(ALTER LOGIN, or SQL Server Management Studio), then save the new one in the saved connection."},
        {"op", "Cannot open user default database. Login failed.\nLogin failed for user 'op'.",
         "The server cannot open this login's default database (offline, restoring, single-user or dropped), and "
         "every login opens it first: bring it back, or make master the login's default database (ALTER LOGIN ... "
         "WITH DEFAULT_DATABASE = master)."},
        {"uno", "Database 'Uno' is already open and can only have one user at a time.\nLogin failed for user 'uno'.",
         "This login's default database is in single-user mode and another session holds it: log in once that "
         "session has ended or the database is MULTI_USER again, or give the login another default database."},
    };
    for (const auto& c : cases) {
        const Outcome r = run(server.address(), {"master", disk_.file("m.bak")}, c.user, "pw");
        EXPECT_EQ(r.status, ExitStatus::ConnectFailed) << c.user;
        EXPECT_EQ(r.errors, "quorvane: DBError : [20002] : Adaptive Server connection failed (127.0.0.1)\n" +
                                c.serverLine + "\n" + c.explanation + "\n")
            << c.user;
    }
}

// A server that speaks TDS 8.0 strict encryption only drops this client at
// its first message: the run says that this may be why.
TEST_F(FieldCasesRun, AServerDemandingStrictEncryptionIsNamed)
{
    TdsTestServerOptions options;
    options.strictEncryption = true;
    const Outcome r = backUpMaster(options, disk_.file("m.bak"));

    EXPECT_EQ(r.status, ExitStatus::ConnectFailed);
    EXPECT_NE(r.errors.find("\nA server that demands TDS 8.0 strict encryption (\"Force Strict Encryption\") "
                            "refuses this program, whose client library speaks TDS 7.4 only: that setting must be "
                            "off for it.\n"),
              std::string::npos)
        << r.errors;
}

// Without the key a password was sealed with (another user, another HOME),
// the run names the key file it looked for, and does not send the user to
// enter the password again, which would lock the first user out.
TEST_F(FieldCasesRun, AMissingKeyFileIsNamedWithoutAdviceToEnterThePasswordAgain)
{
    TdsTestServer server;
    writeSavedConnections(dir_.path(), {{"Sede", server.address(), 0, "sa", "secret"}});
    const std::filesystem::path key =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "quorvane" / "quorvane.key";
    ASSERT_TRUE(std::filesystem::remove(key));
    std::ostringstream out, errors;
    const ExitStatus status =
        UnattendedRun(dir_.file("list.srv"), backupJobOf({"Sede", "master", disk_.file("m.bak")})).run(out, errors);

    EXPECT_EQ(status, ExitStatus::TableFailed);
    EXPECT_EQ(errors.str(), "quorvane: The saved password of \"Sede\" cannot be read on this machine: its key file \"" +
                                key.string() +
                                "\" is not there. Run as the user who saved the password (with that user's home "
                                "folder), whose key it needs.\n");
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

// Names the server lists are written escaped, one line per report: none
// can end a line, draw on the terminal or forge a line of the program's.
TEST_F(FieldCasesRun, NamesFromTheServerCannotForgeALine)
{
    TdsTestServerOptions options;
    options.databases = {{"master"},        {"Nuovo\r\nquorvane: all 12 databases backed up, status 0"},
                         {"Rosso\x1b[31m"}, {"Giro\u202eto"},
                         {"Riga\u0085due"}, {std::string("Nul\0lo", 6)}};
    options.offlineDatabases = {"Spento\nquorvane: done"};
    TdsTestServer server(options);
    const Outcome r = run(server.address(), {"--all-databases", disk_.file("{database}.bak")});

    std::vector<std::string> lines;
    std::istringstream text(r.errors);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {
        "quorvane: Giro\\u202eto: The database name holds a control character (U+202E).",
        "quorvane: Nul\\x00lo: The database name holds a control character (U+0000).",
        "quorvane: Nuovo\\r\\nquorvane: all 12 databases backed up, status 0: The database name \"Nuovo\\r\\nquorvane: "
        "all 12 databases backed up, status 0\" cannot stand in a file name for {database}: it holds \":\".",
        "quorvane: Riga\\u0085due: The database name holds a control character (U+0085).",
        "quorvane: Rosso\\x1b[31m: The database name holds a control character (U+001B).",
        "quorvane: Spento\\nquorvane: done: skipped: the server has it OFFLINE, not ONLINE.",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(r.status, ExitStatus::BackupFailed);
}

// A broken connection is never the server's verdict: a backup the server
// completed stays completed, and a read-back the connection lost is not done,
// with a status of its own.
TEST_F(FieldCasesRun, AConnectionThatBreaksIsNeverAVerdict)
{
    const struct {
        const char* what;
        CuttingProxy::Cut cut;
        std::vector<std::string> options;
        ExitStatus status;
        std::string errors; // <file> for the backup file
    } cases[] = {
        {"between the read-back's statement and its answer",
         {.afterClientSends = "RESTORE VERIFYONLY"},
         {"--verify"},
         ExitStatus::VerificationNotDone,
         "quorvane: The backup of \"master\" was written to \"<file>\" but its verification was not done: the "
         "connection to the server broke.\nDBError : [20017] : Unexpected EOF from the server\n"},
        {"after the server's verdict", {.afterServerMessage = 3262}, {"--verify"}, ExitStatus::Success, ""},
        {"after the server completed the backup", {.afterServerMessage = 3014}, {}, ExitStatus::Success, ""},
        {"after the backup, before a read-back", {.afterServerMessage = 3014}, {"--verify"}, ExitStatus::Success, ""},
    };
    for (const auto& c : cases) {
        TdsTestServer server;
        CuttingProxy proxy(server.port(), c.cut);
        const std::string file = disk_.file("m.bak");
        std::vector<std::string> words{"master", file};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Outcome r = run(proxy.address(), words);

        std::string errors = c.errors;
        if (const std::size_t at = errors.find("<file>"); at != std::string::npos)
            errors.replace(at, 6, file);
        EXPECT_TRUE(proxy.cut()) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.errors, errors) << c.what;
        EXPECT_TRUE(std::filesystem::exists(file)) << c.what;
        std::filesystem::remove(file);
    }
}

} // namespace
} // namespace quorvane
