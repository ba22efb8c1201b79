// The words made from a failure's kind and facts: the cases where the facts,
// not only the kind, change the text.

#include "FailureTexts.h"

#include "errors/DatabaseError.h"
#include "errors/ErrorText.h"
#include "errors/GeneralError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quorvane {
namespace {

using test::TextCase;

class ErrorTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextCases, SaysWhatHappened) { EXPECT_EQ(errorText(GetParam().failure), GetParam().text); }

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

// The sentences of refused values, operations not allowed now and keys that
// cannot be had, for the problems no other test meets: each text as the
// user has always read it.
class ProblemTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(ProblemTextCases, SaysWhatHappened) { EXPECT_EQ(errorText(GetParam().failure), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemTextCases,
    testing::Values(
        TextCase{"a number past 32 bits",
                 {.kind = ErrorKind::InvalidValue,
                  .name = "port",
                  .problem = Problem::OutOfIntegerRange,
                  .value = "99999999999"},
                 "The value \"99999999999\" of the column \"port\" is out of range for a 32-bit integer."},
        TextCase{"a number wider than its column",
                 {.kind = ErrorKind::InvalidValue,
                  .name = "port",
                  .problem = Problem::NumberTooWide,
                  .number = -123456,
                  .limit = 5},
                 "The value -123456 does not fit the column \"port\" (5 digits)."},
        TextCase{"a move on a closed table names the move",
                 {.kind = ErrorKind::NotAllowed, .name = "move", .problem = Problem::TableNotOpen, .table = "dbsrv"},
                 "Cannot move: the table dbsrv is not open."},
        TextCase{"a change outside editing",
                 {.kind = ErrorKind::NotAllowed, .problem = Problem::NotEditing, .table = "dbsrv"},
                 "Operation not allowed, dataset \"dbsrv\" is not in an edit or insert state."},
        TextCase{"a tag this program cannot keep",
                 {.kind = ErrorKind::NotAllowed,
                  .file = "/t/list.mdx",
                  .detail = "it is descending",
                  .name = "DESCR",
                  .problem = Problem::TagNotUpdatable},
                 "The tag DESCR of the index \"/t/list.mdx\" cannot be updated here: it is descending."},
        TextCase{"a key file the system will not open",
                 {.kind = ErrorKind::UnreadablePassword,
                  .file = "/h/.config/quorvane/quorvane.key",
                  .systemError = EIO,
                  .problem = Problem::KeyUnreadable},
                 "The key file \"/h/.config/quorvane/quorvane.key\" cannot be read: Input/output error."},
        TextCase{"a credential that is a folder",
                 {.kind = ErrorKind::UnreadablePassword, .file = "/run/c/k", .problem = Problem::CredentialNotAFile},
                 "The credential \"/run/c/k\" is not a regular file: put the key file itself in its place, or remove "
                 "it so that a new key is made, then enter the saved passwords again."},
        TextCase{"a credential of the wrong size",
                 {.kind = ErrorKind::UnreadablePassword,
                  .file = "/run/c/k",
                  .problem = Problem::CredentialDamaged,
                  .limit = 32},
                 "The credential \"/run/c/k\" is damaged (a key is 32 bytes long): restore it, or remove it so that "
                 "a new key is made, then enter the saved passwords again."},
        TextCase{"a key folder that cannot be made",
                 {.kind = ErrorKind::UnreadablePassword,
                  .file = "/h/.config",
                  .systemError = EROFS,
                  .problem = Problem::KeyFolderNotMade},
                 "The folder \"/h/.config\" for the key of the saved passwords cannot be made: Read-only file "
                 "system."},
        TextCase{"no new file in the key's folder",
                 {.kind = ErrorKind::UnreadablePassword,
                  .file = "/h/q",
                  .systemError = ENOSPC,
                  .problem = Problem::KeyNotMadeIn},
                 "The key of the saved passwords cannot be made in \"/h/q\": No space left on device."},
        TextCase{"a new key not written",
                 {.kind = ErrorKind::UnreadablePassword,
                  .file = "/h/q/k",
                  .systemError = EIO,
                  .problem = Problem::KeyNotWritten},
                 "The key of the saved passwords cannot be written to \"/h/q/k\": Input/output error."},
        TextCase{"a new key not put in its place",
                 {.kind = ErrorKind::UnreadablePassword,
                  .file = "/h/q/k",
                  .systemError = EPERM,
                  .problem = Problem::KeyNotStored},
                 "The key of the saved passwords cannot be stored as \"/h/q/k\": Operation not permitted."},
        TextCase{"a new key gone at once",
                 {.kind = ErrorKind::UnreadablePassword, .file = "/h/q/k", .problem = Problem::KeyVanished},
                 "The key file \"/h/q/k\" vanished as soon as it was made."},
        TextCase{"no home folder",
                 {.kind = ErrorKind::UnreadablePassword,
                  .problem = Problem::NoHomeFolder,
                  .files = {"HOME", "XDG_CONFIG_HOME"}},
                 "The home folder of this user is not known: set HOME or XDG_CONFIG_HOME, so that the key of the "
                 "saved passwords can be kept there."},
        TextCase{"the crypto library, for a key",
                 {.kind = ErrorKind::UnreadablePassword, .problem = Problem::CryptoLibraryUnavailable},
                 "The cryptographic library cannot be started."},
        TextCase{"the crypto library, for a password",
                 {.kind = ErrorKind::Unavailable, .problem = Problem::CryptoLibraryUnavailable},
                 "The cryptographic library cannot be started."},
        TextCase{"the server's client library",
                 {.kind = ErrorKind::Unavailable,
                  .detail = "libsybdb.so.5: cannot open shared object file: No such file or directory",
                  .name = "libsybdb.so.5",
                  .problem = Problem::ClientLibraryUnavailable},
                 "The SQL Server client library libsybdb.so.5 cannot be loaded: libsybdb.so.5: cannot open shared "
                 "object file: No such file or directory."},
        TextCase{"a table's folder that does not exist",
                 {.kind = ErrorKind::Io,
                  .file = "t1/list.srv",
                  .step = FileStep::MakeTable,
                  .problem = Problem::FolderMissing,
                  .value = "t1"},
                 "Cannot create the table \"t1/list.srv\": the folder \"t1\" does not exist."},
        TextCase{
            "an index that is a folder",
            {.kind = ErrorKind::Io, .file = "/t/list.mdx", .step = FileStep::OpenIndex, .problem = Problem::NotAFile},
            "Cannot open the index \"/t/list.mdx\": it is not a file."}));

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
