#include "jobs/BackupFileName.h"

#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// 14 December 2026, 02:05:09.
std::tm start()
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 2;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

struct NameCase {
    std::string pattern;
    std::string database;
    std::string name;
    BackupKind kind = BackupKind::Full;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.pattern; }

class BackupFileNames : public testing::TestWithParam<NameCase> {};

TEST_P(BackupFileNames, ReplaceExactlyTheFourWords)
{
    EXPECT_EQ(backupFileName(GetParam().pattern, GetParam().database, GetParam().kind, start()), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFileNames,
    testing::Values(NameCase{"D:\\Backup\\vendite.bak", "Vendite", "D:\\Backup\\vendite.bak"},
                    NameCase{"D:\\Backup\\{database}_{date}_{time}.bak", "Vendite",
                             "D:\\Backup\\Vendite_2026-12-14_020509.bak"},
                    NameCase{"/b/{date}/{database}-{database}.bak", "a", "/b/2026-12-14/a-a.bak"},
                    // A folder named by a GUID keeps its braces; so do near misses.
                    NameCase{"C:\\{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\\{Database}{date }{time}.bak", "x",
                             "C:\\{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\\{Database}{date }020509.bak"},
                    NameCase{"{{date}}", "x", "{2026-12-14}"}, NameCase{"{date", "x", "{date"},
                    // What was put in is not read again.
                    NameCase{"/b/{database}.bak", "{time}", "/b/{time}.bak"},
                    // Without {database} the name may hold anything the server takes.
                    NameCase{"/b/x.bak", "a/b", "/b/x.bak"},
                    // One template names each kind's file apart.
                    NameCase{"/b/{database}_{type}.bak", "a", "/b/a_full.bak"},
                    NameCase{"/b/{database}_{type}.bak", "a", "/b/a_diff.bak", BackupKind::Differential},
                    NameCase{"/b/{type}/{database}.trn", "a", "/b/log/a.trn", BackupKind::Log},
                    NameCase{"/b/{Type}{type }.bak", "a", "/b/{Type}{type }.bak", BackupKind::Log},
                    NameCase{"/b/{database}.bak", "{type}", "/b/{type}.bak", BackupKind::Log}),
    [](const testing::TestParamInfo<NameCase>& param) { return "case" + std::to_string(param.index); });

TEST(BackupFileName, RefusesADatabaseNameThatWouldLeaveTheFolder)
{
    for (const std::string database : {"..", ".", "a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
        try {
            backupFileName("D:\\Backup\\{database}.bak", database, BackupKind::Full, start());
            ADD_FAILURE() << database;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
            EXPECT_NE(std::string(e.what()).find("\"" + database + "\""), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(namesEachDatabase("x{database}"));
    EXPECT_FALSE(namesEachDatabase("x{Database}"));
}

} // namespace
} // namespace quorvane
