#include "server/ReportQueues.h"

#include "errors/DatabaseError.h"

#include <syberror.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Distinct addresses standing for two connections; never dereferenced.
const DBPROCESS* const connA = reinterpret_cast<const DBPROCESS*>(0x1000);
const DBPROCESS* const connB = reinterpret_cast<const DBPROCESS*>(0x2000);

// What examine() throws, or nothing.
std::optional<std::string> examined(ReportQueues& queues, const DBPROCESS* conn)
{
    try {
        queues.examine(conn);
    } catch (const DatabaseError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

struct ExamineCase {
    const char* what;
    std::vector<ReportQueues::ClientError> errors;
    std::vector<ReportQueues::ServerMessage> messages;
    std::optional<std::string> thrown;
};

void PrintTo(const ExamineCase& c, std::ostream* os) { *os << c.what; }

class ReportQueuesExamine : public testing::TestWithParam<ExamineCase> {};

TEST_P(ReportQueuesExamine, ThrowsExactlyTheLinesThatMatter)
{
    ReportQueues queues;
    for (const auto& e : GetParam().errors)
        queues.addClientError(e);
    for (const auto& m : GetParam().messages)
        queues.addServerMessage(m);

    EXPECT_EQ(examined(queues, connA), GetParam().thrown) << GetParam().what;
    // Whatever connA could claim is gone, whether it made a line or not.
    EXPECT_EQ(examined(queues, connA), std::nullopt) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportQueuesExamine,
    testing::Values(
        ExamineCase{"both queues empty", {}, {}, std::nullopt},
        ExamineCase{"informational only: severities 0 and 1 give no line",
                    {{connA, 1, 20001, "info", 0, ""}},
                    {{connA, 0, "Processed 360 pages"}, {connA, 1, "BACKUP DATABASE successfully processed"}},
                    std::nullopt},
        ExamineCase{"number padded to four digits", {{connA, 2, 53, "short", 0, ""}}, {}, "DBError : [0053] : short"},
        ExamineCase{"five-digit number stays", {{connA, 9, 10004, "long", 0, ""}}, {}, "DBError : [10004] : long"},
        ExamineCase{"OS error above 1 follows its library error",
                    {{connA, 9, 20009, "Unable to connect", 111, "Connection refused"}},
                    {},
                    "DBError : [20009] : Unable to connect\r\nOSError : [0111] : Connection refused"},
        ExamineCase{"OS error above 1 stands alone when its library error weighs 1 or less",
                    {{connA, 1, 20004, "light", 53, "Network path not found"}, {connA, 0, 20005, "none", 2, "gone"}},
                    {},
                    "OSError : [0053] : Network path not found\r\nOSError : [0002] : gone"},
        ExamineCase{"severity 9, number 10004 and OS error 53 give both lines",
                    {{connA, 9, 10004, "long", 53, "Network path not found"}},
                    {},
                    "DBError : [10004] : long\r\nOSError : [0053] : Network path not found"},
        ExamineCase{"OS error 1 and below left out",
                    {{connA, 9, 20004, "Read failed", 1, "one"}, {connA, 9, 20006, "Write failed", -1, "none"}},
                    {},
                    "DBError : [20004] : Read failed\r\nDBError : [20006] : Write failed"},
        ExamineCase{"server message above 1 is its text",
                    {},
                    {{connA, 16, "first"}, {connA, 0, "info"}, {connA, 16, "second"}},
                    "first\r\nsecond"},
        ExamineCase{"library errors before server messages, each in arrival order",
                    {{connA, 9, 20002, "E1", 0, ""}, {connA, 5, 20003, "E2", 0, ""}},
                    {{connA, 14, "M1"}, {connA, 16, "M2"}},
                    "DBError : [20002] : E1\r\nDBError : [20003] : E2\r\nM1\r\nM2"},
        ExamineCase{"reports of no connection belong to every connection",
                    {{nullptr, 9, 20009, "E", 0, ""}},
                    {{nullptr, 14, "M"}},
                    "DBError : [20009] : E\r\nM"}),
    [](const testing::TestParamInfo<ExamineCase>& param) { return "case" + std::to_string(param.index); });

TEST(ReportQueues, ReportsOfAnotherConnectionStayQueuedInOrder)
{
    ReportQueues queues;
    queues.addClientError({connB, 9, 20004, "B read", 0, ""});
    queues.addServerMessage({connA, 16, "A msg"});
    queues.addServerMessage({connB, 16, "B msg 1"});
    queues.addServerMessage({connB, 16, "B msg 2"});

    EXPECT_EQ(examined(queues, connA), "A msg");
    EXPECT_EQ(examined(queues, connB), "DBError : [20004] : B read\r\nB msg 1\r\nB msg 2");
}

TEST(ReportQueues, ExaminingForNoConnectionTakesEverything)
{
    ReportQueues queues;
    queues.addServerMessage({connA, 16, "A"});
    queues.addServerMessage({connB, 16, "B"});

    EXPECT_EQ(examined(queues, nullptr), "A\r\nB");
    EXPECT_EQ(examined(queues, connA), std::nullopt);
    EXPECT_EQ(examined(queues, connB), std::nullopt);
}

TEST(ReportQueues, DiscardDropsOnlyThatConnection)
{
    ReportQueues queues;
    queues.addServerMessage({connA, 16, "A"});
    queues.addServerMessage({nullptr, 16, "none"});
    queues.addClientError({connA, 9, 20004, "A read", 0, ""});
    queues.discard(connA);

    EXPECT_EQ(examined(queues, nullptr), "none");
}

// The handlers as DB-Library holds them after process() installed them.
struct InstalledHandlers {
    EHANDLEFUNC onError;
    MHANDLEFUNC onMessage;
};

InstalledHandlers installedHandlers()
{
    ReportQueues::process();
    // DB-Library answers the handler it replaces; putting it straight back
    // leaves the installation as it was.
    const EHANDLEFUNC onError = dberrhandle(nullptr);
    dberrhandle(onError);
    const MHANDLEFUNC onMessage = dbmsghandle(nullptr);
    dbmsghandle(onMessage);
    return {onError, onMessage};
}

char* text(const char* s) { return const_cast<char*>(s); }

TEST(ReportQueuesHandlers, QueueWhatTheLibraryReportsAndCancelTheFailingCall)
{
    const InstalledHandlers handlers = installedHandlers();
    DBPROCESS* const conn = reinterpret_cast<DBPROCESS*>(0x3000);

    EXPECT_EQ(handlers.onMessage(conn, 5701, 2, 0, text("Changed database context"), nullptr, nullptr, 1), 0);
    EXPECT_EQ(
        handlers.onError(conn, 9, SYBEREAD, 104, text("Read from the server failed"), text("Connection reset by peer")),
        INT_CANCEL);
    EXPECT_EQ(examined(ReportQueues::process(), conn),
              "DBError : [20004] : Read from the server failed\r\nOSError : [0104] : Connection reset by peer");
}

TEST(ReportQueuesHandlers, LeaveOutTheLibrarysEchoOfAServerError)
{
    const InstalledHandlers handlers = installedHandlers();
    DBPROCESS* const conn = reinterpret_cast<DBPROCESS*>(0x3000);
    const char* general = "General SQL Server error: Check messages from the SQL Server";

    // FreeTDS 1.3 echoes under SYBESMSG; other releases under the server's number.
    handlers.onMessage(conn, 911, 1, 16, text("Database 'x' does not exist."), nullptr, nullptr, 1);
    handlers.onError(conn, EXSERVER, SYBESMSG, DBNOERR, text(general), nullptr);
    handlers.onMessage(conn, 3013, 1, 16, text("BACKUP DATABASE is terminating abnormally."), nullptr, nullptr, 1);
    handlers.onError(conn, 16, 3013, DBNOERR, text(general), nullptr);
    // A real error with the same number as an earlier message is kept.
    handlers.onError(conn, 16, 3013, DBNOERR, text("not an echo"), nullptr);

    EXPECT_EQ(examined(ReportQueues::process(), conn),
              "DBError : [3013] : not an echo\r\n"
              "Database 'x' does not exist.\r\nBACKUP DATABASE is terminating abnormally.");
}

TEST(ReportQueuesHandlers, KeepALibraryErrorThatOnlySharesTheServersNumberAndSeverity)
{
    const InstalledHandlers handlers = installedHandlers();
    DBPROCESS* const conn = reinterpret_cast<DBPROCESS*>(0x3000);

    // The library's own report comes straight after the server's message,
    // with the same number and severity but its own text: not an echo.
    handlers.onMessage(conn, 3013, 1, 16, text("BACKUP DATABASE is terminating abnormally."), nullptr, nullptr, 1);
    handlers.onError(conn, 16, 3013, DBNOERR, text("Read from the server failed"), nullptr);

    EXPECT_EQ(examined(ReportQueues::process(), conn),
              "DBError : [3013] : Read from the server failed\r\nBACKUP DATABASE is terminating abnormally.");
}

} // namespace
} // namespace quorvane

namespace quorvane {
namespace {

// The failure carries each line as a fact, for code that decides on what
// the server or the library said without reading the text.
TEST(ReportQueues, TheFailureCarriesEachReportWithItsSourceNumberAndSeverity)
{
    ReportQueues queues;
    queues.addClientError({connA, 9, 20009, "Unable to connect", 111, "Connection refused"});
    queues.addServerMessage({connA, 16, "Login failed for user 'sa'.", 18456});
    try {
        queues.examine(connA);
        FAIL() << "nothing thrown";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::ServerReport);
        const std::vector<ServerReport>& r = e.failure().reports;
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].source, ServerReport::Source::Library);
        EXPECT_EQ(r[0].number, 20009);
        EXPECT_EQ(r[0].severity, 9);
        EXPECT_EQ(r[1].source, ServerReport::Source::System);
        EXPECT_EQ(r[1].number, 111);
        EXPECT_EQ(r[2].source, ServerReport::Source::Server);
        EXPECT_EQ(r[2].number, 18456);
        EXPECT_EQ(r[2].severity, 16);
    }
}

} // namespace
} // namespace quorvane
