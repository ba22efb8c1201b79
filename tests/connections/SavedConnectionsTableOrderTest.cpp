// The order of the saved-connections table's rows: the index's, equal
// descriptions by record number, the stored order where there is no tag
// DESCR, and after many changes still the order the independent dBase reader
// finds in an index it accepts.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "SavedConnectionsTableSetup.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "dbase/TextCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

// Two rows with one description: the index orders them by record number,
// and so does the table after one of them is saved.
TEST(SavedConnectionsTableOrder, EqualDescriptionsKeepTheIndexOrderAfterASave)
{
    TempDir dir;
    createTable(dir, {"Prod|first|0|u|p", "Prod|second|0|u|p", "Archivio|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    auto hosts = [](SavedConnectionsTable& table) {
        std::vector<std::string> out;
        for (int i = 0; i < table.presentedCount(); ++i) {
            table.moveTo(i);
            out.push_back(table.fieldText("host"));
        }
        return out;
    };
    ASSERT_EQ(hosts(t), (std::vector<std::string>{"h", "first", "second"}));
    t.moveTo(1);
    t.edit();
    t.setFieldText("host", "first changed");
    t.post();
    EXPECT_EQ(t.fieldText("host"), "first changed");
    EXPECT_EQ(hosts(t), (std::vector<std::string>{"h", "first changed", "second"}));
    SavedConnectionsTable reopened;
    openTableIn(reopened, dir.path());
    EXPECT_EQ(hosts(reopened), hosts(t));
}

// Without the tag DESCR the rows keep the order they are stored in: a new
// row goes last, a changed one stays where it is.
struct UnorderedCase {
    const char* name;
    std::function<void(const TempDir&)> make;
};

void PrintTo(const UnorderedCase& c, std::ostream* out) { *out << c.name; }

class StoredOrder : public testing::TestWithParam<UnorderedCase> {};

TEST_P(StoredOrder, InsertEditAndDeleteKeepIt)
{
    TempDir dir;
    GetParam().make(dir);
    std::string index = readFile(dir.file("list.mdx"));
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openTableIn(t, dir.path());
    ASSERT_FALSE(t.indexed());
    ASSERT_EQ(descriptions(t), (std::vector<std::string>{"c", "a", "b"}));
    t.moveTo(1);
    t.insert();
    t.setFieldText("descr", "0 new");
    t.post();
    EXPECT_EQ(t.fieldText("descr"), "0 new");
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"c", "a", "b", "0 new"}));
    t.moveTo(0);
    t.edit();
    t.setFieldText("descr", "z");
    t.post();
    EXPECT_EQ(t.currentIndex(), 0);
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"z", "a", "b", "0 new"}));
    t.moveTo(1);
    t.remove();
    EXPECT_EQ(t.fieldText("descr"), "b");
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"z", "b", "0 new"}));
    SavedConnectionsTable reopened;
    openTableIn(reopened, dir.path());
    EXPECT_EQ(descriptions(reopened), descriptions(t));
    // An index without the tag is not ours to change.
    EXPECT_EQ(readFile(dir.file("list.mdx")), index);
}

INSTANTIATE_TEST_SUITE_P(
    SavedConnectionsTable, StoredOrder,
    testing::Values(UnorderedCase{"NoIndex",
                                  [](const TempDir& dir) {
                                      createTable(dir, {"c|h|0|u|p", "a|h|0|u|p", "b|h|0|u|p"}, {"--no-index"});
                                  }},
                    UnorderedCase{"IndexWithoutTheTagDescr",
                                  [](const TempDir& dir) {
                                      createTable(dir, {"c|h|0|u|p", "a|h|0|u|p", "b|h|0|u|p"});
                                      // The tag's name in the first slot of the tag table.
                                      std::string mdx = readFile(dir.file("list.mdx"));
                                      ASSERT_EQ(mdx.substr(512 + 32 + 4, 5), "DESCR");
                                      mdx.replace(512 + 32 + 4, 5, "OTHER");
                                      writeFile(dir.file("list.mdx"), mdx);
                                  }}),
    [](const testing::TestParamInfo<UnorderedCase>& info) { return std::string(info.param.name); });

// --- files other dBase readers accept ---------------------------------------------

class OracleRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(OracleRoundTrip, ManyChangesKeepTheIndexValidAndInOurOrder)
{
    TempDir dir;
    if (GetParam() == "new")
        createTable(dir, {});
    else
        copyFixture(GetParam(), dir.path());
    std::mt19937 random(42);
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openTableIn(t, dir.path());
    auto word = [&] {
        static const std::vector<std::string> stems = {"Sede", "Prod", "prod", "Archivio", "Città", "zeta", "A"};
        return stems[random() % stems.size()] + " " + std::to_string(random() % 1000);
    };
    for (int i = 0; i < 300; ++i) {
        t.append();
        t.setFieldText("descr", i % 50 == 0 ? "Duplicate" : word());
        t.setFieldText("host", "h" + std::to_string(i));
        t.setFieldText("pass", "pw");
        t.post();
    }
    for (int i = 0; i < 60; ++i) {
        t.moveTo(static_cast<int>(random() % static_cast<unsigned>(t.presentedCount())));
        if (i % 2) {
            t.edit();
            t.setFieldText("descr", word());
            t.post();
        } else {
            t.remove();
        }
    }
    std::vector<std::string> ours = descriptions(t);
    OracleResult check = runOracle({"check", dir.path().string()});
    EXPECT_EQ(check.status, 0) << (check.lines.empty() ? check.err : check.lines.back());
    OracleResult dump = runOracle({"dump", dir.path().string()});
    std::vector<std::string> theirs;
    for (const auto& line : dump.lines)
        theirs.push_back(TextCodec(0x57).decode(line.substr(0, line.find('|'))));
    EXPECT_EQ(theirs, ours);

    SavedConnectionsTable reopened;
    openTableIn(reopened, dir.path());
    EXPECT_EQ(descriptions(reopened), ours);
    // The independent writer can still add to what we wrote.
    EXPECT_EQ(runOracle({"add", dir.path().string(), "Zz|h|0|u|p"}).status, 0);
    EXPECT_EQ(runOracle({"check", dir.path().string()}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, OracleRoundTrip, testing::Values("basic", "big", "new"));
