// The unattended run's own words for a failure, beside the core's: the
// option that asks for every database, a database it leaves out, and where
// to look when a login got no answer.

#include "FailureTexts.h"

#include "startup/CommandLineText.h"

#include "errors/DatabaseError.h"
#include "errors/ErrorText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace quorvane {
namespace {

using test::kConnectionFailed;
using test::TextCase;

class CommandLineTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(CommandLineTextCases, SaysWhatHappened)
{
    EXPECT_EQ(commandLineText(GetParam().failure), GetParam().text);
    // As a step throws it.
    EXPECT_EQ(commandLineText(DatabaseError(GetParam().failure)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTextCases,
    testing::Values(
        TextCase{"a login the library only said failed points at encryption",
                 {.kind = ErrorKind::Login, .reports = {kConnectionFailed}},
                 "DBError : [20002] : Adaptive Server connection failed\r\nThe server took the connection but no "
                 "login followed. Where freetds.conf requires encryption for this server (encryption = require), "
                 "the server must be able to encrypt, and its certificate must be signed by the authority of "
                 "\"ca file\" and name the server's host.\r\nA server that demands TDS 8.0 strict encryption "
                 "(\"Force Strict Encryption\") refuses this program, whose client library speaks TDS 7.4 only: "
                 "that setting must be off for it."},
        TextCase{"the same report outside a login is only the report",
                 {.kind = ErrorKind::ServerReport, .reports = {kConnectionFailed}},
                 "DBError : [20002] : Adaptive Server connection failed"},
        TextCase{"a login with more to say gets no hint",
                 {.kind = ErrorKind::Login,
                  .reports = {kConnectionFailed, {ServerReport::Source::System, 111, 9, "Connection refused"}}},
                 "DBError : [20002] : Adaptive Server connection failed\r\nOSError : [0111] : Connection refused"},
        TextCase{"every database into one file",
                 {.kind = ErrorKind::InvalidValue, .problem = Problem::PathWithoutDatabaseWord, .value = "/b/x.bak"},
                 "With --all-databases the backup file must contain {database}, so that every database is written "
                 "to a file of its own: \"/b/x.bak\" does not."},
        TextCase{"a database left out",
                 {.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotOnline, .value = "RESTORING"},
                 "skipped: the server has it RESTORING, not ONLINE."},
        TextCase{"a snapshot left out",
                 {.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseSnapshot},
                 "skipped: it is a database snapshot, which the server cannot back up."},
        TextCase{"a database the login may not open left out",
                 {.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotAccessible},
                 "skipped: this login may not open it."},
        TextCase{"anything else in the core's words", {.kind = ErrorKind::RecordLocked}, "Record locked."}),
    [](const testing::TestParamInfo<TextCase>& param) { return "case" + std::to_string(param.index); });

TEST(CommandLineText, WhatIsNoFailureKeepsItsOwnWords)
{
    EXPECT_EQ(commandLineText(std::runtime_error("out of memory")), "out of memory");
}

} // namespace
} // namespace quorvane
