// Changing rows of the saved-connections table as the windows do: field
// values as they are read and set, the events each action gives, and the
// rules for a pending change (saved by a move or a refresh, dropped when
// nothing was typed, cancelled by a delete), landing on the row asked for.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "SavedConnectionsTableSetup.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

TEST(SavedConnectionsTableFields, AccessOnClosedEmptyAndOpenTables)
{
    SavedConnectionsTable closed;
    try {
        closed.fieldText("host");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "dbsrv : Field not found : \"host\"");
    }
    EXPECT_EQ(closed.recordCount(), 0);

    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable empty;
    openTableIn(empty, dir.path());
    EXPECT_EQ(empty.fieldText("HOST"), "");
    EXPECT_EQ(empty.fieldInt("Port"), 0);
    EXPECT_THROW(empty.fieldText("nosuch"), DatabaseError);
}

TEST(SavedConnectionsTableFields, PortBlankReadsZeroAndBadTextIsRefused)
{
    TempDir dir;
    createTable(dir, {"a|h||u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_EQ(t.fieldInt("port"), 0);
    t.edit();
    try {
        t.setFieldText("port", "12x");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "\"12x\" is not a valid integer");
    }
    t.setFieldText("port", "1433");
    EXPECT_EQ(t.fieldInt("port"), 1433);
    EXPECT_THROW(t.setFieldInt("port", 2147483647), DatabaseError); // nine digits fit, ten do not
}

TEST(SavedConnectionsTableFields, TextThatDoesNotFitIsRefusedAndTheRowKeepsItsValue)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.edit();
    EXPECT_THROW(t.setFieldText("descr", std::string(50, 'x') + "y"), DatabaseError);
    // 25 two-byte letters fit 50 bytes; one more does not, and nothing is cut.
    std::string accents;
    for (int i = 0; i < 25; ++i)
        accents += "\xC3\xA8";
    t.setFieldText("descr", accents);
    EXPECT_THROW(t.setFieldText("descr", accents + "\xC3\xA8"), DatabaseError);
    EXPECT_EQ(t.fieldText("descr"), accents);
}

// --- events and pending changes ---------------------------------------------------

struct EventCase {
    const char* name;
    std::vector<std::string> rows;
    std::function<void(SavedConnectionsTable&)> action;
    std::vector<std::string> events; // "insert", "scroll:<descr>"
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class EventTest : public testing::TestWithParam<EventCase> {};

TEST_P(EventTest, GivesExactlyTheseEvents)
{
    const EventCase& c = GetParam();
    TempDir dir;
    createTable(dir, c.rows);
    SavedConnectionsTable t;
    std::vector<std::string> log;
    t.AfterInsert = [&](SavedConnectionsTable& table) {
        log.push_back("insert");
        table.setFieldInt("port", 0);
    };
    t.AfterScroll = [&](SavedConnectionsTable& table) {
        log.push_back("scroll:" + (table.currentIndex() < 0 ? "-" : table.fieldText("descr")));
    };
    openTableIn(t, dir.path());
    c.action(t);
    EXPECT_EQ(log, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    SavedConnectionsTable, EventTest,
    testing::Values(EventCase{"OpenWithRows", {"b|h|0|u|p", "a|h|0|u|p"}, [](SavedConnectionsTable&) {}, {"scroll:a"}},
                    EventCase{"OpenEmpty", {}, [](SavedConnectionsTable&) {}, {}},
                    EventCase{"Moves",
                              {"a|h|0|u|p", "b|h|0|u|p", "c|h|0|u|p"},
                              [](SavedConnectionsTable& t) {
                                  t.next();
                                  t.last();
                                  t.prior();
                                  t.first();
                              },
                              {"scroll:a", "scroll:b", "scroll:c", "scroll:b", "scroll:a"}},
                    EventCase{"InsertThenScroll",
                              {"a|h|0|u|p"},
                              [](SavedConnectionsTable& t) { t.insert(); },
                              {"scroll:a", "insert", "scroll:"}},
                    EventCase{"PostCancelRefreshGiveNone",
                              {"a|h|0|u|p", "b|h|0|u|p"},
                              [](SavedConnectionsTable& t) {
                                  t.edit();
                                  t.setFieldText("host", "x");
                                  t.post();
                                  t.edit();
                                  t.cancel();
                                  t.refresh();
                              },
                              {"scroll:a"}},
                    EventCase{"LookupGivesNone",
                              {"a|h|0|u|p", "b|h|0|u|p"},
                              [](SavedConnectionsTable& t) { t.lookupByDescription("b"); },
                              {"scroll:a"}},
                    EventCase{"DeleteScrollsToTheNextRow",
                              {"a|h|0|u|p", "b|h|0|u|p"},
                              [](SavedConnectionsTable& t) { t.remove(); },
                              {"scroll:a", "scroll:b"}},
                    EventCase{"DeletingTheLastRowScrollsToNone",
                              {"a|h|0|u|p"},
                              [](SavedConnectionsTable& t) { t.remove(); },
                              {"scroll:a", "scroll:-"}}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(SavedConnectionsTablePending, NewRowLeftUntouchedIsStoredWithEmptyDescriptionAndPortZero)
{
    TempDir dir;
    createTable(dir, {"a|h|5|u|p"});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openTableIn(t, dir.path());
    t.insert();
    t.next();
    EXPECT_EQ(t.recordCount(), 2);
    OracleResult dump = runOracle({"dump", dir.path().string()});
    EXPECT_EQ(dump.lines, (std::vector<std::string>{"||0||||", "a|h|5|u|p||"}));
}

TEST(SavedConnectionsTablePending, ChangedRowIsSavedByMovingAndUnchangedEditIsDropped)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.edit();
    t.setFieldText("host", "changed");
    t.next();
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    t.edit();
    t.next(); // nothing typed: the edit is dropped, the file untouched
    SavedConnectionsTable other;
    openTableIn(other, dir.path());
    EXPECT_EQ(other.fieldText("host"), "changed");
    other.next();
    EXPECT_EQ(other.fieldText("host"), "h");
}

TEST(SavedConnectionsTablePending, DeleteCancelsANewRowAndDropsAnEdit)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openTableIn(t, dir.path());
    t.insert();
    t.remove();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.fieldText("descr"), "a");
    t.edit();
    t.setFieldText("descr", "zzz");
    t.remove();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines, (std::vector<std::string>{"b|h|0|u|p||"}));
}

TEST(SavedConnectionsTablePending, DeletingEveryRowBringsTheCountToZero)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p", "c|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    while (t.recordCount() > 0)
        t.remove();
    EXPECT_EQ(t.currentIndex(), -1);
    EXPECT_EQ(t.presentedCount(), 0);
}

TEST(SavedConnectionsTablePending, EditOnAnEmptyTableAppendsARow)
{
    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openTableIn(t, dir.path());
    t.edit();
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Insert);
    t.setFieldText("descr", "nuova");
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldText("descr"), "nuova");
}

// A move that saves a pending change first lands on the row that was asked
// for, wherever the save put the changed row.
struct MoveCase {
    const char* name;
    std::function<void(SavedConnectionsTable&)> action;
    std::string landsOn;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class MoveAfterAPendingChange : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveAfterAPendingChange, LandsOnTheRowAskedFor)
{
    TempDir dir;
    createTable(dir, {"a|ha|0|u|p", "b|hb|0|u|p", "c|hc|0|u|p", "d|hd|0|u|p"});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    std::string applied;
    t.AfterScroll = [&](SavedConnectionsTable& table) { applied = table.fieldText("host"); };
    openTableIn(t, dir.path());
    GetParam().action(t);
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(t.fieldText("descr"), GetParam().landsOn);
    EXPECT_EQ(t.descriptionAt(t.currentIndex()), GetParam().landsOn);
    // The row applied to the server connection is the one asked for too.
    EXPECT_EQ(applied, t.fieldText("host"));
}

void editDescription(SavedConnectionsTable& t, int index, const std::string& descr)
{
    t.moveTo(index);
    t.edit();
    t.setFieldText("descr", descr);
}

INSTANTIATE_TEST_SUITE_P(SavedConnectionsTable, MoveAfterAPendingChange,
                         testing::Values(
                             // a -> z moves past b: clicking b still gives b.
                             MoveCase{"ChangeMovesPastTheTarget",
                                      [](SavedConnectionsTable& t) { editDescription(t, 0, "z"), t.moveTo(1); }, "b"},
                             MoveCase{"ChangeMovesBeforeTheTarget",
                                      [](SavedConnectionsTable& t) { editDescription(t, 3, "0"), t.moveTo(2); }, "c"},
                             MoveCase{"ChangeMovesNextToTheTarget",
                                      [](SavedConnectionsTable& t) { editDescription(t, 0, "bb"), t.moveTo(2); }, "c"},
                             MoveCase{"ChangeKeepsItsPlace",
                                      [](SavedConnectionsTable& t) { editDescription(t, 1, "bb"), t.moveTo(3); }, "d"},
                             MoveCase{"NextAfterAChangeThatMovesTheRow",
                                      [](SavedConnectionsTable& t) { editDescription(t, 0, "z"), t.next(); }, "b"},
                             MoveCase{"PriorAfterAChangeThatMovesTheRow",
                                      [](SavedConnectionsTable& t) { editDescription(t, 3, "0"), t.prior(); }, "c"},
                             MoveCase{"FirstAfterAChangeThatMovesTheRow",
                                      [](SavedConnectionsTable& t) { editDescription(t, 2, "0"), t.first(); }, "0"},
                             MoveCase{"LastAfterAChangeThatMovesTheRow",
                                      [](SavedConnectionsTable& t) { editDescription(t, 1, "z"), t.last(); }, "z"},
                             // The new row takes a place of its own in the list: the rows after it
                             // are one further down until it is saved.
                             MoveCase{"NewRowThenARowAfterIt",
                                      [](SavedConnectionsTable& t) {
                                          t.moveTo(1);
                                          t.insert();
                                          t.setFieldText("descr", "zz");
                                          t.moveTo(3);
                                      },
                                      "c"},
                             MoveCase{"NewRowThenARowBeforeIt",
                                      [](SavedConnectionsTable& t) {
                                          t.moveTo(2);
                                          t.insert();
                                          t.setFieldText("descr", "0");
                                          t.moveTo(1);
                                      },
                                      "b"},
                             MoveCase{"NewRowThenNext",
                                      [](SavedConnectionsTable& t) {
                                          t.moveTo(1);
                                          t.insert();
                                          t.setFieldText("descr", "zz");
                                          t.next();
                                      },
                                      "b"},
                             MoveCase{"UntouchedNewRowThenARowAfterIt",
                                      [](SavedConnectionsTable& t) {
                                          t.AfterInsert = nullptr;
                                          t.moveTo(1);
                                          t.insert();
                                          t.moveTo(3);
                                      },
                                      "c"},
                             // b deleted: c moves up to b's place; c changed to z, then next.
                             MoveCase{"DeletedNeighbour",
                                      [](SavedConnectionsTable& t) {
                                          t.moveTo(1);
                                          t.remove();
                                          editDescription(t, 1, "z");
                                          t.next();
                                      },
                                      "d"},
                             // Whoever listens to the save reads again the rows another copy of
                             // the program added meanwhile, all before the one asked for.
                             MoveCase{"RowsAddedMeanwhileReadOnSaving",
                                      [](SavedConnectionsTable& t) {
                                          t.AfterPost = [](SavedConnectionsTable& table) {
                                              SavedConnectionsTable other;
                                              bindNewRowDefaults(other);
                                              other.setFileName(table.fileName());
                                              other.open();
                                              for (const char* descr : {"0a", "0b", "0c"}) {
                                                  other.append();
                                                  other.setFieldText("descr", descr);
                                                  other.post();
                                              }
                                              table.refresh();
                                          };
                                          editDescription(t, 1, "bb");
                                          t.moveTo(3);
                                      },
                                      "d"}),
                         [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// A click on the row being changed is no move: the change stays pending and
// nothing is applied again.
TEST(SavedConnectionsTableMoves, TheChangedRowItselfClickedStaysBeingChanged)
{
    TempDir dir;
    createTable(dir, {"a|ha|0|u|p", "b|hb|0|u|p", "c|hc|0|u|p"});
    SavedConnectionsTable t;
    int scrolls = 0;
    t.AfterScroll = [&](SavedConnectionsTable&) { ++scrolls; };
    openTableIn(t, dir.path());
    editDescription(t, 1, "z");
    const int before = scrolls;
    t.moveTo(1);
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Edit);
    EXPECT_EQ(t.fieldText("descr"), "z");
    EXPECT_EQ(scrolls, before);
    t.post();
    EXPECT_EQ(t.descriptionAt(t.currentIndex()), "z");
}

TEST(SavedConnectionsTablePending, RefreshSavesAChangedRowAndKeepsANewOne)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openTableIn(t, dir.path());
    t.edit();
    t.setFieldText("descr", "z");
    t.refresh();
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(t.fieldText("descr"), "z");
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"b", "z"}));

    t.first();
    t.insert();
    t.setFieldText("descr", "nuova");
    t.refresh();
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(t.fieldText("descr"), "nuova");
    EXPECT_EQ(t.recordCount(), 3);
    std::vector<std::string> stored;
    for (const std::string& line : runOracle({"dump", dir.path().string()}).lines)
        stored.push_back(line.substr(0, line.find('|', line.find('|') + 1)));
    EXPECT_EQ(stored, (std::vector<std::string>{"b|h", "nuova|", "z|h"}));
}
