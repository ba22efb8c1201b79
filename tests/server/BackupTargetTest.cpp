// What a backup target refuses to be made of, before any statement is sent:
// names and paths that the server could not take as given, or that would
// show as something else.

#include "server/BackupTarget.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <string>

using quorvane::DatabaseError;
using quorvane::ErrorKind;
using quorvane::Problem;

namespace {

struct TargetCase {
    const char* name;
    std::string database;
    std::string path;
    Problem problem; // None: sent
    std::int64_t number = 0; // the code point named
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class BackupTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(BackupTarget, IsSentOrRefusedWithWhatIsWrong)
{
    const TargetCase& c = GetParam();
    if (c.problem == Problem::None) {
        EXPECT_NO_THROW(quorvane::BackupTarget(c.database, c.path));
        return;
    }
    try {
        (void)quorvane::BackupTarget(c.database, c.path);
        FAIL() << "sent";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
        EXPECT_EQ(e.failure().problem, c.problem);
        EXPECT_EQ(e.failure().number, c.number);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupTarget,
    testing::Values(
        TargetCase{"Plain", "Vendite", "D:\\Backup\\vendite.bak", Problem::None},
        TargetCase{"AccentsQuotesAndBrackets", "Citt\xC3\xA0 a]b", "/srv/l'archivio [2] \xF0\x9F\x94\x91.bak",
                   Problem::None},
        TargetCase{"LeftToRightMarkIsNoControl", "Vendite", "/srv/a\xE2\x80\x8E.bak", Problem::None},
        TargetCase{"TabInPath", "Vendite", "/srv/a\t.bak", Problem::BackupPathHasControl, 0x09},
        TargetCase{"NextLineInPath", "Vendite", "/srv/a\xC2\x85.bak", Problem::BackupPathHasControl, 0x85},
        // Reversed by the override, the file would read as "...kab.exe".
        TargetCase{"RightToLeftOverrideInPath", "Vendite",
                   "/srv/exe.\xE2\x80\xAE"
                   "kab",
                   Problem::BackupPathHasControl, 0x202E},
        TargetCase{"LeftToRightEmbeddingInPath", "Vendite",
                   "/srv/\xE2\x80\xAA"
                   "a.bak",
                   Problem::BackupPathHasControl, 0x202A},
        TargetCase{"FirstStrongIsolateInPath", "Vendite",
                   "/srv/\xE2\x81\xA8"
                   "a.bak",
                   Problem::BackupPathHasControl, 0x2068},
        TargetCase{"PopDirectionalIsolateInPath", "Vendite", "/srv/a\xE2\x81\xA9.bak", Problem::BackupPathHasControl,
                   0x2069},
        TargetCase{"LineSeparatorInPath", "Vendite", "/srv/a\xE2\x80\xA8.bak", Problem::BackupPathHasControl, 0x2028},
        TargetCase{"ParagraphSeparatorInPath", "Vendite", "/srv/a\xE2\x80\xA9.bak", Problem::BackupPathHasControl,
                   0x2029},
        // A lone surrogate, as a lax encoder writes it, is no UTF-8 at all:
        // it would reach the server as "?" or not at all.
        TargetCase{"LoneSurrogateInPath", "Vendite", "/srv/a\xED\xA0\x80.bak", Problem::BackupPathNotUtf8},
        TargetCase{"SurrogatePairInCesu8InPath", "Vendite", "/srv/\xED\xA0\xBD\xED\xB4\x91.bak",
                   Problem::BackupPathNotUtf8},
        TargetCase{"RightToLeftOverrideInDatabase", "Vend\xE2\x80\xAEite", "/srv/a.bak",
                   Problem::DatabaseNameHasControl, 0x202E},
        TargetCase{"LoneSurrogateInDatabase", "Vend\xED\xB0\x80", "/srv/a.bak", Problem::DatabaseNameNotUtf8}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

} // namespace
