// What the table tells and where it goes when a pending change ends: the
// event after a save, and a move made from a new row to a row the save or
// drop of that new row shifts.

#include "SavedConnections.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class RowChange : public testing::Test {
protected:
    void SetUp() override
    {
        writeSavedConnections(dir_.path(),
                              {{"Archivio", "a", 0, "u", "p"}, {"Prod", "p", 0, "u", "p"}, {"Sede", "s", 0, "u", "p"}});
        table_.AfterPost = [this](SavedConnectionsTable& t) { posted_.push_back(t.fieldText("descr")); };
        openTableIn(table_, dir_.path());
    }

    TempDir dir_;
    SavedConnectionsTable table_;
    std::vector<std::string> posted_;
};

struct Ending {
    const char* name;
    std::function<void(SavedConnectionsTable&)> act;
    std::vector<std::string> posted; // current row at each AfterPost
};

void PrintTo(const Ending& c, std::ostream* out) { *out << c.name; }

class AfterPost : public RowChange, public testing::WithParamInterface<Ending> {};

TEST_P(AfterPost, IsGivenOnlyWhenARowIsSaved)
{
    GetParam().act(table_);
    EXPECT_EQ(posted_, GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(Endings, AfterPost,
                         testing::Values(Ending{"PostOfAnEdit",
                                                [](SavedConnectionsTable& t) {
                                                    t.edit();
                                                    t.setFieldText("host", "h2");
                                                    t.post();
                                                },
                                                {"Archivio"}},
                                         Ending{"PostOfANewRow",
                                                [](SavedConnectionsTable& t) {
                                                    t.append();
                                                    t.setFieldText("descr", "Banca");
                                                    t.post();
                                                },
                                                {"Banca"}},
                                         Ending{"MoveAfterAChange",
                                                [](SavedConnectionsTable& t) {
                                                    t.edit();
                                                    t.setFieldText("host", "h2");
                                                    t.next();
                                                },
                                                {"Archivio"}},
                                         Ending{"Cancel",
                                                [](SavedConnectionsTable& t) {
                                                    t.edit();
                                                    t.setFieldText("host", "h2");
                                                    t.cancel();
                                                },
                                                {}},
                                         Ending{"MoveWithoutChange",
                                                [](SavedConnectionsTable& t) {
                                                    t.edit();
                                                    t.next();
                                                },
                                                {}},
                                         Ending{"Delete", [](SavedConnectionsTable& t) { t.remove(); }, {}}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

struct MoveFromNewRow {
    const char* name;
    const char* newDescription; // what sorts the new row when it is saved
    int insertAt; // the row current when inserting
    int clicked; // a presented row, the new one counted
    const char* expected;
};

void PrintTo(const MoveFromNewRow& c, std::ostream* out) { *out << c.name; }

class MoveFromANewRow : public RowChange, public testing::WithParamInterface<MoveFromNewRow> {};

TEST_P(MoveFromANewRow, ReachesTheRowThatWasPresentedThere)
{
    const MoveFromNewRow& c = GetParam();
    table_.moveTo(c.insertAt);
    table_.insert();
    table_.setFieldText("descr", c.newDescription);
    table_.moveTo(c.clicked);
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(table_.fieldText("descr"), c.expected);
    EXPECT_EQ(table_.descriptionAt(table_.currentIndex()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveFromANewRow,
                         testing::Values(MoveFromNewRow{"BelowANewRowSavedAfterIt", "Zeta", 0, 2, "Prod"},
                                         MoveFromNewRow{"BelowANewRowSavedBeforeIt", "Alfa", 1, 3, "Sede"},
                                         MoveFromNewRow{"AboveANewRow", "Zeta", 2, 0, "Archivio"},
                                         MoveFromNewRow{"TheLastRowBelowANewRow", "Banca", 0, 3, "Sede"}),
                         [](const testing::TestParamInfo<MoveFromNewRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
