// An index that disagrees with its table, as a crash between a record and
// its key or an old copy leaves it, or that cannot be read as an index at
// all: a reader still shows every live row in description order and changes
// nothing; a writer also rebuilds the index, in one rename. The index is
// derived from list.srv; only a damaged list.srv is an error (DbfFileTest).

#include "FileChanges.h"
#include "SavedRows.h"
#include "TableChecks.h"

#include "Fixtures.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::vector<TypedConnection> startRows()
{
    std::vector<TypedConnection> rows;
    for (char c = 'A'; c <= 'T'; ++c)
        rows.push_back({std::string("Sede ") + c, "host-" + std::string(1, c), 1433, "u", "p"});
    return rows;
}

std::filesystem::path indexOf(const std::filesystem::path& dir) { return dir / "list.mdx"; }

// Runs a change through the program, then puts the index back as it was
// before it: the index misses exactly that change.
void changeBehindTheIndex(const std::filesystem::path& dir, const std::function<void(SavedConnectionsTable&)>& change)
{
    std::string before = folderContents(dir)["list.mdx"];
    {
        SavedConnectionsTable table;
        openTableIn(table, dir);
        change(table);
    }
    std::ofstream(indexOf(dir), std::ios::binary | std::ios::trunc) << before;
}

struct StaleCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> makeStale;
    std::vector<TypedConnection> live; // the rows the table holds afterwards, in description order
};

std::vector<TypedConnection> withRow(std::vector<TypedConnection> rows, TypedConnection row)
{
    rows.push_back(std::move(row));
    return inDescrOrder(rows);
}

std::vector<TypedConnection> without(std::vector<TypedConnection> rows, const std::string& descr)
{
    std::erase_if(rows, [&](const TypedConnection& r) { return r.descr == descr; });
    return rows;
}

const TypedConnection kAdded{"Sede BB", "new", 1, "u", "secret"};
const TypedConnection kMoved{"Zona", "host-C", 1433, "u", "p"};
const TypedConnection kRenamed{"Sede Cc", "host-C", 1433, "u", "p"};

std::vector<TypedConnection> withMovedRow() { return withRow(without(startRows(), "Sede C"), kMoved); }

// Changes the index's bytes in place.
std::function<void(const std::filesystem::path&)> damaging(std::function<void(std::string&)> damage)
{
    return [damage](const std::filesystem::path& dir) {
        std::string index = readFile(indexOf(dir));
        damage(index);
        writeFile(indexOf(dir), index);
    };
}

void put32(std::string& s, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.at(at + static_cast<std::size_t>(i)) = static_cast<char>(v >> (8 * i));
}

// The tag header of an index dBase made lies at page 4: its root, then at
// byte 12 the key length.
constexpr std::size_t kTagHeader = 0x800;

std::vector<StaleCase> staleCases()
{
    return {
        {"IsEmpty", damaging([](std::string& i) { i.clear(); }), startRows()},
        {"IsCutShortInItsHeader", damaging([](std::string& i) { i.resize(600); }), startRows()},
        {"LostItsLastBlock", damaging([](std::string& i) { i.resize(i.size() - 1024); }), startRows()},
        {"HasItsRootOutsideTheFile", damaging([](std::string& i) { put32(i, kTagHeader, 5000); }), startRows()},
        {"HasAKeyLongerThanABlock",
         damaging([](std::string& i) { i[kTagHeader + 12] = char(0xFF), i[kTagHeader + 13] = 0x7F; }), startRows()},
        {"HasBlocksOfNothingButZeros", damaging([](std::string& i) { std::fill(i.begin() + 0xA00, i.end(), '\0'); }),
         startRows()},
        {"LacksASavedRow",
         [](const std::filesystem::path& dir) {
             changeBehindTheIndex(dir, [](SavedConnectionsTable& t) {
                 t.append();
                 setSavedConnection(t, kAdded);
                 t.post();
             });
         },
         withRow(startRows(), kAdded)},
        {"HoldsADeletedRow",
         [](const std::filesystem::path& dir) {
             changeBehindTheIndex(dir, [](SavedConnectionsTable& t) {
                 moveToDescription(t, "Sede D");
                 t.remove();
             });
         },
         without(startRows(), "Sede D")},
        {"HoldsAChangedRowUnderItsOldDescription",
         [](const std::filesystem::path& dir) {
             changeBehindTheIndex(dir, [](SavedConnectionsTable& t) {
                 moveToDescription(t, "Sede C");
                 t.edit();
                 t.setFieldText("descr", kMoved.descr);
                 t.post();
             });
         },
         withMovedRow()},
        // The old key still sorts where the new one would: only the key
        // itself tells.
        {"HoldsAChangedRowUnderAnOldKeyInTheRightPlace",
         [](const std::filesystem::path& dir) {
             changeBehindTheIndex(dir, [](SavedConnectionsTable& t) {
                 moveToDescription(t, "Sede C");
                 t.edit();
                 t.setFieldText("descr", kRenamed.descr);
                 t.post();
             });
         },
         withRow(without(startRows(), "Sede C"), kRenamed)},
        {"CopiedFromAnotherTable",
         [](const std::filesystem::path& dir) {
             std::filesystem::copy_file(fixtureDir("big") / "list.mdx", indexOf(dir),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         startRows()},
    };
}

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

class StaleIndex : public testing::TestWithParam<StaleCase> {
protected:
    // Rebuilding flushes each key; that only costs time here.
    void SetUp() override { FileChanges::skipFlushes(true); }
    void TearDown() override { FileChanges::skipFlushes(false); }
};

} // namespace

TEST_P(StaleIndex, ReadersSortWritersRebuildAndEveryRowStays)
{
    TempDir dir;
    createOwnerOnlyTable(dir.path(), startRows());
    GetParam().makeStale(dir.path());
    expectReadableAndRepaired(dir.path(), GetParam().live, GetParam().live);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleIndex, testing::ValuesIn(staleCases()),
                         [](const testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });
