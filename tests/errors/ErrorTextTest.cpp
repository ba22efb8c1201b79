// The words made from a failure's kind and facts: the cases where the facts,
// not only the kind, change the text.

#include "errors/ErrorText.h"
#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quorvane {
namespace {

struct TextCase {
    const char* what;
    Failure failure;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class ErrorTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextCases, SaysWhatHappened) { EXPECT_EQ(errorText(GetParam().failure), GetParam().text); }

const ServerReport kConnectionFailed{ServerReport::Source::Library, 20002, 9, "Adaptive Server connection failed"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTextCases,
    testing::Values(
        TextCase{"a full disk names the file and says so",
                 {.kind = ErrorKind::Io, .file = "/t/list.mdx", .step = FileStep::WriteIndex, .systemError = ENOSPC},
                 "Writing the index \"/t/list.mdx\" failed: the disk is full (No space left on device)."},
        TextCase{"another I/O error says the system's words",
                 {.kind = ErrorKind::Io,
                  .file = "/t/list.srv",
                  .step = FileStep::WriteTable,
                  .systemError = EIO,
                  .name = "a record"},
                 "Writing a record to \"/t/list.srv\" failed: Input/output error."},
        TextCase{"a login the library only said failed points at encryption",
                 {.kind = ErrorKind::Login, .reports = {kConnectionFailed}},
                 "DBError : [20002] : Adaptive Server connection failed\r\nThe server took the connection but no "
                 "login followed. Where freetds.conf requires encryption for this server (encryption = require), "
                 "the server must be able to encrypt, and its certificate must be signed by the authority of "
                 "\"ca file\" and name the server's host."},
        TextCase{"the same report outside a login is only the report",
                 {.kind = ErrorKind::ServerReport, .reports = {kConnectionFailed}},
                 "DBError : [20002] : Adaptive Server connection failed"},
        TextCase{"a login with more to say gets no hint",
                 {.kind = ErrorKind::Login,
                  .reports = {kConnectionFailed, {ServerReport::Source::System, 111, 9, "Connection refused"}}},
                 "DBError : [20002] : Adaptive Server connection failed\r\nOSError : [0111] : Connection refused"},
        TextCase{"a failure with no report",
                 {.kind = ErrorKind::ServerReport},
                 "The connection to the server failed without an explanation."},
        TextCase{"a table open for reading only, by its alias",
                 {.kind = ErrorKind::ReadOnly, .step = FileStep::WriteTable, .name = "dbsrv"},
                 "The table dbsrv is open for reading only."},
        TextCase{"a row renamed to no description at all is changed, not deleted",
                 {.kind = ErrorKind::RowChangedMeanwhile, .detail = "", .name = "X"},
                 "The saved connection \"X\" was changed meanwhile by another program (it is now \"\"): nothing "
                 "was changed."}));

TEST(ErrorFamilies, CarryTheirKindAndTheTextMadeFromIt)
{
    const DatabaseError locked(ErrorKind::RecordLocked);
    EXPECT_EQ(locked.kind(), ErrorKind::RecordLocked);
    EXPECT_STREQ(locked.what(), "Record locked.");

    const GeneralError missing({.kind = ErrorKind::NotFound, .file = "/t/list.srv"});
    EXPECT_EQ(missing.kind(), ErrorKind::NotFound);
    EXPECT_STREQ(missing.what(), "Open: file not found: \"/t/list.srv\".");
}

} // namespace
} // namespace quorvane
