// The connection through the real FreeTDS against the TDS test server: what
// reaches the server, what the user reads when something fails, and how the
// connection is opened, kept, replaced and closed.

#include "DatabaseErrors.h"
#include "Fixtures.h"
#include "SavedConnections.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "connections/PasswordKey.h"
#include "connections/PasswordVault.h"
#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"
#include "server/BackupStatement.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using test::backUp;
using test::backupBatches;
using test::batchesOfAnUnwatchedBackup;
using test::databaseErrorOf;
using test::openTableIn;
using test::serverWith;
using test::TdsTestServer;
using test::TdsTestServerOptions;
using test::TempDir;

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

// A loopback port nobody listens on: bound once to learn a free number, then
// released.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// SQL Server's browser service as far as a client's instance lookup needs
// it: a unicast request for one instance (0x04, the name, NUL) on UDP port
// 1434, answered with that instance's TCP port. Port 1434 is privileged, so
// `listening()` is false where the tests may not bind it.
class InstanceBrowser {
public:
    InstanceBrowser(const std::string& address, std::string instance, int tcpPort)
        : instance_(std::move(instance)), tcpPort_(tcpPort), fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(1434);
        inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        listening_ = true;
        thread_ = std::thread([this] { answer(); });
    }
    ~InstanceBrowser()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(fd_);
    }

    bool listening() const { return listening_; }
    std::vector<std::string> asked()
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    void answer()
    {
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            char request[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 2 || request[0] != 0x04)
                continue;
            {
                std::lock_guard lock(mutex_);
                asked_.emplace_back(request + 1, strnlen(request + 1, static_cast<std::size_t>(n - 1)));
            }
            const std::string body = "ServerName;QUORVANE-TDS;InstanceName;" + instance_ +
                                     ";IsClustered;No;Version;16.0.1000.6;tcp;" + std::to_string(tcpPort_) + ";;";
            std::string reply{'\x05', static_cast<char>(body.size() & 0xFF), static_cast<char>(body.size() >> 8)};
            reply += body;
            sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    const std::string instance_;
    const int tcpPort_;
    const int fd_;
    bool listening_ = false;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

std::size_t countOf(const std::vector<std::string>& batches, const std::string& batch)
{
    return static_cast<std::size_t>(std::count(batches.begin(), batches.end(), batch));
}

std::string repeated(const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t n = 0; n < times; ++n)
        out += text;
    return out;
}

// The test server's login.
ServerLogin loginTo(const TdsTestServer& server) { return {server.address(), 0, "sa", Secret("secret"), {}}; }

void logInTo(ServerConnection& conn, const TdsTestServer& server) { conn.apply(loginTo(server)); }

// --- What reaches the server -------------------------------------------------

struct Awkward {
    std::string database;
    std::string fileName; // inside a fresh folder
};

void PrintTo(const Awkward& c, std::ostream* os)
{
    *os << testing::PrintToString(c.database) << " to " << testing::PrintToString(c.fileName);
}

class BackupOfAwkwardNames : public testing::TestWithParam<Awkward> {};

TEST_P(BackupOfAwkwardNames, ServerGetsExactlyThatDatabaseAndPathInOneBatch)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    const std::string path = (dir.path() / GetParam().fileName).string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TdsTestServer server(serverWith({GetParam().database}));
    ServerConnection conn;
    logInTo(conn, server);

    backUp(conn, GetParam().database, path, unattended);

    const auto backups = server.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].database, GetParam().database);
    EXPECT_EQ(backups[0].path, path);
    EXPECT_TRUE(backups[0].succeeded);
    EXPECT_EQ(backupBatches(server),
              std::vector<std::string>{statementAsSent(backupStatementLines(GetParam().database, path))});
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_TRUE(conn.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Names, BackupOfAwkwardNames,
    testing::Values(Awkward{"Sales", "sales.bak"}, Awkward{"close]bracket]]", "it's ]here.bak"},
                    Awkward{"it's", "''.bak"}, Awkward{"two  blanks ", " two  blanks .bak"},
                    Awkward{"semi;colon:colon", "a;b:c.bak"}, Awkward{std::string(128, 'x'), "long name.bak"},
                    Awkward{"dash--dash /*open", "x/*star--dash.bak"}, Awkward{"Città", "perché è così.bak"},
                    Awkward{"Ωμέγα 数据库", "数据库/Ωμέγα.bak"},
                    // 128 UTF-16 units, SQL Server's limit: 256 bytes, and 64 pairs of units.
                    Awkward{repeated("é", 128), "é.bak"}, Awkward{repeated("𝄞", 64), "𝄞.bak"}),
    [](const testing::TestParamInfo<Awkward>& param) { return "case" + std::to_string(param.index); });

struct Unsendable {
    const char* name;
    std::string database;
    std::string fileName; // inside a fresh folder
    std::string message;
};

void PrintTo(const Unsendable& c, std::ostream* os) { *os << c.name; }

class BackupOfNamesTheServerCannotTake : public testing::TestWithParam<Unsendable> {};

TEST_P(BackupOfNamesTheServerCannotTake, AreRefusedBeforeConnectingWithWhatIsWrong)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);

    EXPECT_EQ(databaseErrorOf([&] { backUp(conn, GetParam().database, dir.file(GetParam().fileName), unattended); }),
              GetParam().message);

    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

const std::string kControlInName = "The database name holds a control character ";
const std::string kControlInPath = "The backup file's path holds a control character ";

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupOfNamesTheServerCannotTake,
    testing::Values(Unsendable{"LineBreakInName", "line\r\nbreak", "x.bak", kControlInName + "(U+000D)."},
                    Unsendable{"NulInName", std::string("mas\0ter", 6), "x.bak", kControlInName + "(U+0000)."},
                    Unsendable{"DeleteInName", "mas\x7fter", "x.bak", kControlInName + "(U+007F)."},
                    Unsendable{"C1ControlInName", "mas\u0085ter", "x.bak", kControlInName + "(U+0085)."},
                    Unsendable{"NameNotUtf8", "mas\xfftter", "x.bak", "The database name is not valid UTF-8."},
                    Unsendable{"NameOf129Units", std::string(129, 'x'), "x.bak",
                               "The database name is 129 UTF-16 units long; SQL Server allows at most 128."},
                    Unsendable{"NameOf65SurrogatePairs", repeated("𝄞", 65), "x.bak",
                               "The database name is 130 UTF-16 units long; SQL Server allows at most 128."},
                    Unsendable{"LineBreakInPath", "master", "line\nbreak.bak", kControlInPath + "(U+000A)."},
                    Unsendable{"NulInPath", "master", std::string("x\0.bak", 6), kControlInPath + "(U+0000)."},
                    Unsendable{"TabInPath", "master", "x\t.bak", kControlInPath + "(U+0009)."}),
    [](const testing::TestParamInfo<Unsendable>& param) { return std::string(param.param.name); });

TEST(ServerConnection, ConnectSendsTheSessionSettingsAndDisconnectRollsBack)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);

    conn.connect(unattended);
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(server.batches(), (std::vector<std::string>{"set textsize 2147483647 set quoted_identifier on",
                                                          "SET TRANSACTION ISOLATION LEVEL READ COMMITTED"}));
    conn.connect(unattended); // open already: nothing happens
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});

    server.clearRecords();
    conn.disconnect();
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(server.batches(), std::vector<std::string>{"if @@trancount > 0 rollback"});
    conn.disconnect(); // closed already: nothing happens
    EXPECT_EQ(server.batches().size(), 1u);
}

TEST(ServerConnection, DisconnectThatFailsStillLeavesTheConnectionClosed)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);
    conn.connect(unattended);
    server.setDropAtRollback(true);

    const std::string message = databaseErrorOf([&] { conn.disconnect(); });

    EXPECT_EQ(message.rfind("DBError : [", 0), 0u) << message;
    EXPECT_FALSE(conn.connected());
    conn.disconnect(); // closed already: nothing more is sent
    EXPECT_EQ(countOf(server.batches(), "if @@trancount > 0 rollback"), 1u);
    server.setDropAtRollback(false);
    conn.connect(unattended);
    EXPECT_EQ(server.loggedInUsers().size(), 2u);
}

TEST(ServerConnection, DropClosesWithoutAnotherStatement)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);
    conn.connect(unattended);
    server.clearRecords();

    conn.drop();

    EXPECT_FALSE(conn.connected());
    EXPECT_TRUE(server.batches().empty());
    conn.drop(); // closed already: nothing happens
}

// Nothing reads a row count after a backup: the backup is the last batch,
// with no round trip after it.
TEST(ServerConnection, BackupConnectsWhenClosedAndSendsNothingAfterIt)
{
    TempDir dir;
    TdsTestServer server;
    const std::string path = dir.file("master.bak");

    const std::vector<std::string> batches = batchesOfAnUnwatchedBackup(server, path);
    ASSERT_GE(batches.size(), 1u);
    EXPECT_EQ(batches.back(), statementAsSent(backupStatementLines("master", path)));
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

// --- What the user reads --------------------------------------------------------

TEST(ServerConnection, MissingDatabaseGivesTheServersTwoErrorsAndKeepsTheConnection)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);

    const std::string message = databaseErrorOf([&] { backUp(conn, "nowhere", dir.file("n.bak"), unattended); });

    EXPECT_EQ(message, "Database 'nowhere' does not exist. Make sure that the name is entered correctly.\r\n"
                       "BACKUP DATABASE is terminating abnormally.");
    EXPECT_TRUE(conn.connected());
    backUp(conn, "master", dir.file("m.bak"), unattended);
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

TEST(ServerConnection, RefusedLoginReportsTheServersTextAndStaysClosed)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    ServerLogin login = loginTo(server);
    login.password = Secret("wrong");
    conn.apply(std::move(login));

    const std::vector<std::string> lines = splitLines(databaseErrorOf([&] { conn.connect(unattended); }));

    EXPECT_EQ(lines.back(), "Login failed for user 'sa'.");
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(server.refusedUsers(), std::vector<std::string>{"sa"});
}

TEST(ServerConnection, NobodyListeningGivesTheLibraryAndSystemErrors)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    ServerConnection conn;
    conn.apply({"127.0.0.1:" + std::to_string(closedPort()), 0, "sa", Secret(), {}});

    const std::vector<std::string> lines = splitLines(databaseErrorOf([&] { conn.connect(unattended); }));

    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("DBError : [20009] : ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "OSError : [0111] : Connection refused");
    EXPECT_FALSE(conn.connected());
}

// --- Where the connection goes ---------------------------------------------------

struct HostCase {
    const char* name;
    bool commaForm; // HostName "127.0.0.1,PORT" instead of "127.0.0.1:PORT"
    bool portClosed; // Port names a port nobody listens on, else the server's
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class ServerConnectionHost : public testing::TestWithParam<HostCase> {};

TEST_P(ServerConnectionHost, HostNameAloneNamesTheServer)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    ServerLogin login = loginTo(server);
    if (GetParam().commaForm)
        login.host = "127.0.0.1," + std::to_string(server.port());
    login.port = GetParam().portClosed ? closedPort() : server.port();
    conn.apply(std::move(login));

    conn.connect(unattended);

    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerConnectionHost,
                         testing::Values(HostCase{"ColonFormOtherPort", false, true},
                                         HostCase{"CommaFormOtherPort", true, true},
                                         HostCase{"CommaFormSamePort", true, false}),
                         [](const testing::TestParamInfo<HostCase>& param) { return std::string(param.param.name); });

TEST(ServerConnection, HostWithAnInstanceNameGoesToTheLibraryUnchanged)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    // An address of its own in the loopback range, so no other browser is in the way.
    const std::string address = "127.0.0.7";
    TdsTestServerOptions options;
    options.bindAddress = address;
    TdsTestServer server(options);
    InstanceBrowser browser(address, "QUORVANE", server.port());
    if (!browser.listening())
        GTEST_SKIP() << "UDP port 1434 of " << address << " cannot be bound here (privileged or taken)";
    ServerConnection conn;
    ServerLogin login = loginTo(server);
    login.host = address + "\\QUORVANE";
    login.port = 1433;
    conn.apply(std::move(login));

    conn.connect(unattended);

    // The library split host and instance itself, asked the browser for the
    // instance and went to the port it named.
    EXPECT_EQ(browser.asked(), std::vector<std::string>{"QUORVANE"});
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
}

TEST(ServerConnection, PortDoesNotOverrideTheHostName)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    ServerConnection conn;
    ServerLogin login = loginTo(server);
    login.host = "127.0.0.1:" + std::to_string(closedPort());
    login.port = server.port();
    conn.apply(std::move(login));

    EXPECT_EQ(databaseErrorOf([&] { conn.connect(unattended); }).rfind("DBError : [20009] : ", 0), 0u);
    EXPECT_TRUE(server.loggedInUsers().empty());
}

// The port field reaches the library only where the host leaves the port
// open: a port or an instance in the host wins.
TEST(ServerLoginAddress, TakesThePortWhereTheHostNamesNeitherPortNorInstance)
{
    struct Case {
        const char* host;
        int32_t port;
        const char* address;
    };
    for (const Case& c : std::vector<Case>{{"srv1", 0, "srv1"},
                                           {"srv1", 40551, "srv1:40551"},
                                           {"10.0.0.5", 1433, "10.0.0.5:1433"},
                                           {"srv1:1500", 40551, "srv1:1500"},
                                           {"srv1,1500", 40551, "srv1:1500"},
                                           {"srv1,1500", 0, "srv1:1500"},
                                           {"srv1\\PROD", 40551, "srv1\\PROD"},
                                           {"srv1\\PROD", 0, "srv1\\PROD"},
                                           {"srv1,", 40551, "srv1,"},
                                           {"srv1", 65535, "srv1:65535"},
                                           {"srv1", 65536, "srv1"},
                                           {"srv1", -1433, "srv1"},
                                           {"", 40551, ""}}) {
        ServerLogin login{c.host, c.port, "sa", Secret("x"), {}};
        EXPECT_EQ(login.address(), c.address) << c.host << " port " << c.port;
    }
}

TEST(ServerConnection, SavedConnectionsPortIsWhereItConnects)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server;
    SavedConnection saved;
    saved.descr = "Prova";
    saved.host = "127.0.0.1";
    saved.port = server.port();
    saved.user = "sa";
    saved.pass = Secret("secret");
    ServerConnection conn;
    conn.apply(ServerLogin::of(std::move(saved)));

    conn.connect(unattended);

    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
}

TEST(ServerConnection, ConnectionDroppedWhileIdleIsReplacedBeforeTheNextStatement)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);
    conn.connect(unattended);

    server.dropConnections();
    backUp(conn, "master", dir.file("m.bak"), unattended);

    EXPECT_EQ(server.loggedInUsers().size(), 2u);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.backups()[0].succeeded);
    EXPECT_TRUE(conn.connected());
}

TEST(ServerConnection, ConnectionDroppedDuringABackupFailsWithTheLibrarysErrorAndRecovers)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    TdsTestServer server;
    ServerConnection conn;
    logInTo(conn, server);
    server.setDropDuringBackup(true);

    const std::string message = databaseErrorOf([&] { backUp(conn, "master", dir.file("m.bak"), unattended); });
    EXPECT_EQ(message.rfind("DBError : [", 0), 0u) << message;

    server.setDropDuringBackup(false);
    backUp(conn, "master", dir.file("m.bak"), unattended);
    EXPECT_EQ(server.loggedInUsers().size(), 2u);
    EXPECT_TRUE(server.backups().back().succeeded);
}

TEST(ServerConnection, FailedListingIsNotKept)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server(serverWith({"alpha"}));
    ServerConnection conn;
    logInTo(conn, server);
    conn.timeoutSeconds = 1;
    conn.connect(unattended);
    server.setSilentAfterLogin(true);

    EXPECT_NE(databaseErrorOf([&] { conn.databaseNames(unattended); }), "");
    // Asked again, not answered from a cache: the listing that timed out
    // left its connection dead, and the next one opens another.
    server.setSilentAfterLogin(false);
    EXPECT_EQ(conn.databaseNames(unattended), std::vector<std::string>{"alpha"});
    EXPECT_EQ(countOf(server.batches(), "exec sp_databases"), 2u);
    EXPECT_EQ(server.loggedInUsers().size(), 2u);
}

// A connection the server dropped (a restart, a network cut) does not stay
// a dead end: the next listing and the next connect open a new one.
TEST(ServerConnection, ListingAndConnectAfterTheServerDroppedTheConnectionOpenANewOne)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TdsTestServer server(serverWith({"alpha"}));
    ServerConnection conn;
    logInTo(conn, server);
    EXPECT_EQ(conn.databaseNames(unattended), std::vector<std::string>{"alpha"});

    server.dropConnections();
    EXPECT_EQ(conn.databaseNames(unattended), std::vector<std::string>{"alpha"});
    EXPECT_EQ(server.loggedInUsers().size(), 2u);

    server.dropConnections();
    conn.connect(unattended);
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(server.loggedInUsers().size(), 3u);
}

// Every listing asks the server: a database created on it while the
// connection stays open shows at the next listing.
TEST(ServerConnection, DatabaseNamesAreAskedAtEveryListing)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    TempDir dir;
    const std::string names = dir.file("databases.txt");
    std::ofstream(names) << "zeta\nCittà\nalpha\n";
    TdsTestServerOptions options;
    options.databasesFile = names;
    TdsTestServer server(options);
    ServerConnection conn;
    logInTo(conn, server);

    // In name order, as a server lists them.
    EXPECT_EQ(conn.databaseNames(unattended), (std::vector<std::string>{"alpha", "Città", "zeta"}));
    std::ofstream(names) << "zeta\nCittà\nalpha\nnuovo\n";
    EXPECT_EQ(conn.databaseNames(unattended), (std::vector<std::string>{"alpha", "Città", "nuovo", "zeta"}));
    EXPECT_EQ(countOf(server.batches(), "exec sp_databases"), 2u);
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

// --- Saved connections -------------------------------------------------------------

class ApplySavedConnection : public testing::Test {
protected:
    // A table with one row per entry of `rows` ("descr|host|port|user|pass").
    void makeTable(const std::vector<std::string>& rows)
    {
        std::vector<std::string> args{"create", dir.path().string()};
        args.insert(args.end(), rows.begin(), rows.end());
        const test::OracleResult made = test::runOracle(args);
        ASSERT_EQ(made.status, 0) << made.err;
        openTableIn(table, dir.path());
        table.first();
    }

    // What the window does when a row becomes current.
    void applyCurrentRow(ServerConnection& conn) { conn.apply(ServerLogin::of(table.current())); }

    TempDir dir;
    SavedConnectionsTable table;
    TdsTestServer server;
};

TEST_F(ApplySavedConnection, ApplyTakesHostUserPasswordAndPortAndClosesTheOpenConnection)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    makeTable({"one|" + server.address() + "|1433|sa|secret"});
    ServerConnection conn;
    logInTo(conn, server);
    conn.connect(unattended);
    server.clearRecords();

    applyCurrentRow(conn);

    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(server.batches(), std::vector<std::string>{"if @@trancount > 0 rollback"});
    EXPECT_EQ(conn.login().host, server.address());
    EXPECT_EQ(conn.login().user, "sa");
    EXPECT_EQ(conn.login().password.view(), "secret");
    EXPECT_EQ(conn.login().port, 1433);
}

TEST_F(ApplySavedConnection, ApplyOnAnEmptyTableGivesAnEmptyHostUserAndPasswordAndPortZero)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    makeTable({});
    ServerConnection conn;
    ServerLogin login = loginTo(server);
    login.port = 1433;
    conn.apply(std::move(login));
    conn.connect(unattended);

    applyCurrentRow(conn);

    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(conn.login().host, "");
    EXPECT_EQ(conn.login().user, "");
    EXPECT_EQ(conn.login().password.view(), "");
    EXPECT_EQ(conn.login().port, 0);
}

TEST_F(ApplySavedConnection, EachConnectAfterAnApplyLogsInAgain)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    makeTable({"one|" + server.address() + "|0|sa|secret"});
    ServerConnection conn;

    applyCurrentRow(conn);
    conn.connect(unattended);
    applyCurrentRow(conn);
    conn.connect(unattended);

    EXPECT_EQ(server.loggedInUsers(), (std::vector<std::string>{"sa", "sa"}));
}

TEST_F(ApplySavedConnection, UnreadablePasswordFailsConnectBeforeAnyLoginUntilAnotherRowIsApplied)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    const std::string foreign =
        PasswordVault(PasswordKey(PasswordKey::Bytes{}, "another machine")).protect("secret", {server.address(), "sa"});
    makeTable({"a|" + server.address() + "|0|sa|" + foreign, "b|" + server.address() + "|0|sa|secret"});
    ServerConnection conn;
    std::string unreadable;
    try {
        table.fieldText("pass");
    } catch (const DatabaseError& e) {
        unreadable = e.what();
    }
    ASSERT_FALSE(unreadable.empty());

    applyCurrentRow(conn);
    EXPECT_EQ(databaseErrorOf([&] { conn.connect(unattended); }), unreadable);
    EXPECT_EQ(databaseErrorOf([&] { backUp(conn, "master", dir.file("m.bak"), unattended); }), unreadable);
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(server.connectionsAccepted(), 0u);

    table.next();
    applyCurrentRow(conn);
    conn.connect(unattended);
    EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"sa"});
}

} // namespace
} // namespace quorvane
