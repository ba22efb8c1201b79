// Damaged table files give a clear error naming the file, and are left as
// they were: no crash, no hang, no write. (A damaged index is no error: see
// StaleIndexTest.)

#include "Fixtures.h"
#include "RawTable.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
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

// A header that claims more rows than the table can hold, in a sparse file
// as long as the claim (so the count does fit the file and costs no disk):
// rows beyond what a dBase table holds are refused by their number, before
// anything is read or allocated for them, whatever the machine's memory;
// rows of zero bytes are no records, and are refused at the first of them,
// before the rest is read. Neither reader nor writer opens the table, and
// nothing is written.
namespace {

struct ClaimCase {
    const char* name;
    bool keepRows; // the fixture's records stay before the claimed ones
    bool beyondTheLimit; // else 300,000 rows
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class TableClaimingRows : public testing::TestWithParam<ClaimCase> {};

TEST_P(TableClaimingRows, IsRefusedAtOnceAndLeftUntouched)
{
    const ClaimCase& c = GetParam();
    TempDir dir;
    copyFixture("basic", dir.path());
    std::string path = dir.file("list.srv");
    TableLayout layout = layoutOf(path);
    if (!c.keepRows)
        std::filesystem::resize_file(path, layout.headerLength);
    // One row more than 2 GB hold, or the claim of a crafted list.
    uint64_t rows = c.beyondTheLimit ? ((uint64_t(1) << 31) - layout.headerLength) / layout.recordLength + 1 : 300000;
    std::string header(4, '\0');
    put32(header, 0, static_cast<uint32_t>(rows));
    writeAt(path, 4, header);
    uint64_t size = layout.headerLength + rows * layout.recordLength + 1;
    std::filesystem::resize_file(path, size);
    const auto firstBytes = [&] {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(layout.headerLength + (layout.count + 1) * layout.recordLength, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    std::string start = firstBytes();
    const std::string refusal =
        c.beyondTheLimit
            ? "The table \"" + path + "\" is too large or damaged: it is " + std::to_string(size) +
                  " bytes long and its header claims " + std::to_string(rows) + " rows."
            : "Damaged table \"" + path + "\": record " + std::to_string(c.keepRows ? layout.count + 1 : 1) +
                  " does not start with a deletion flag.";

    for (bool readOnly : {true, false}) {
        SavedConnectionsTable t;
        t.setFileName(path);
        t.setReadOnly(readOnly);
        try {
            t.open();
            ADD_FAILURE() << "a table claiming " << rows << " rows opened";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_TRUE(firstBytes() == start) << "the table changed";
}

INSTANTIATE_TEST_SUITE_P(Claims, TableClaimingRows,
                         testing::Values(ClaimCase{"MoreThanADbaseTableHolds", false, true},
                                         ClaimCase{"ZeroBytesFromTheFirstRow", false, false},
                                         ClaimCase{"ZeroBytesAfterTheRows", true, false}),
                         [](const testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });
