// Damaged table files give a clear error naming the file, and are left as
// they were: no crash, no hang, no write. (A damaged index is no error: see
// StaleIndexTest.)

#include "Fixtures.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using namespace quorvane;
using namespace quorvane::test;

namespace {

void put32(std::string& s, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

struct DamageCase {
    const char* name;
    std::function<void(std::string& table, std::string& index)> damage;
    const char* messagePart; // "" when the whole message is checked by the caller
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class DamagedTable : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, IsRefusedByNameAndLeftUntouched)
{
    TempDir dir;
    copyFixture("basic", dir.path());
    std::string table = readFile(dir.file("list.srv"));
    std::string index = readFile(dir.file("list.mdx"));
    GetParam().damage(table, index);
    writeFile(dir.file("list.srv"), table);
    writeFile(dir.file("list.mdx"), index);

    SavedConnectionsTable t;
    t.setFileName(dir.file("list.srv"));
    try {
        t.open();
        FAIL() << "a damaged table opened";
    } catch (const DatabaseError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    }
    EXPECT_FALSE(t.active());
    EXPECT_EQ(readFile(dir.file("list.srv")), table);
    EXPECT_EQ(readFile(dir.file("list.mdx")), index);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTable,
    testing::Values(
        DamageCase{"Empty", [](std::string& t, std::string&) { t.clear(); }, "Invalid DBF file."},
        DamageCase{"HeaderCutShort", [](std::string& t, std::string&) { t.resize(20); }, "list.srv"},
        DamageCase{"HeaderLongerThanFile", [](std::string& t, std::string&) { t[8] = char(0xFF), t[9] = char(0x7F); },
                   "list.srv"},
        DamageCase{"CountPastTheEnd", [](std::string& t, std::string&) { put32(t, 4, 1000000); }, "list.srv"},
        DamageCase{"HugeCount", [](std::string& t, std::string&) { put32(t, 4, 0xFFFFFFFF); }, "list.srv"},
        DamageCase{"RecordLengthDisagrees", [](std::string& t, std::string&) { t[10] = 5, t[11] = 0; }, "list.srv"},
        DamageCase{"ColumnsNotTerminated",
                   [](std::string& t, std::string&) { std::replace(t.begin(), t.begin() + 0x101, '\x0D', 'X'); },
                   "list.srv"},
        DamageCase{"RecordsCutOff", [](std::string& t, std::string&) { t.resize(t.size() - 500); }, "list.srv"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });
