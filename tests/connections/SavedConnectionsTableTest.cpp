// The saved-connections table as the windows and the unattended run use it:
// fixtures read as the independent dBase reader reads them, the events, the
// pending-change rules, files that stay valid for other dBase readers, locks
// between two processes, and password storage.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "ScopedVariable.h"
#include "TempDir.h"

#include "connections/PasswordKeyStore.h"
#include "connections/PasswordVault.h"
#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsTable.h"
#include "connections/Secret.h"
#include "dbase/RecordLock.h"
#include "dbase/TextCodec.h"
#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <new>
#include <ostream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Every block this test program gives back to the heap through operator
// delete is searched for the texts set here, while they are set: a password
// in clear must be wiped before its memory goes back.
struct FreedMemoryWatch {
    std::vector<std::string_view> secrets;
    bool armed = false;
    std::string_view found; // the first secret found
};

FreedMemoryWatch& freedMemoryWatch()
{
    static FreedMemoryWatch watch;
    return watch;
}

void searchFreed(void* block)
{
    FreedMemoryWatch& w = freedMemoryWatch();
    if (!block || !w.armed)
        return;
    std::size_t size = malloc_usable_size(block);
    for (std::string_view secret : w.secrets)
        if (w.found.empty() && memmem(block, size, secret.data(), secret.size()))
            w.found = secret;
}

} // namespace

// Every plain form of the operators is replaced, so that what one allocates
// another frees (the aligned ones keep the library's, which pair up alike).
void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }

void operator delete(void* block) noexcept
{
    searchFreed(block);
    std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

namespace {

std::string rowLine(const SavedConnectionsTable& t)
{
    return t.fieldText("descr") + "|" + t.fieldText("host") + "|" + std::to_string(t.fieldInt("port")) + "|" +
           t.fieldText("user") + "|" + t.fieldText("pass") + "|" + t.fieldText("database") + "|" +
           t.fieldText("dbtype");
}

// Every presented row, walked from the first.
std::vector<std::string> allRows(SavedConnectionsTable& t)
{
    std::vector<std::string> rows;
    for (int i = 0; i < t.presentedCount(); ++i) {
        t.moveTo(i);
        rows.push_back(rowLine(t));
    }
    return rows;
}

std::vector<std::string> descriptions(const SavedConnectionsTable& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.presentedCount(); ++i)
        out.push_back(t.descriptionAt(i));
    return out;
}

// The oracle prints raw bytes; ours are decoded (cp1252 text) to UTF-8.
std::string decodedLine(const std::string& line)
{
    TextCodec codec(0x57);
    std::string out;
    std::stringstream in(line);
    std::string field;
    bool firstField = true;
    while (std::getline(in, field, '|')) {
        out += (firstField ? "" : "|") + codec.decode(field);
        firstField = false;
    }
    if (!line.empty() && line.back() == '|')
        out += "|";
    return out;
}

void createTable(const TempDir& dir, const std::vector<std::string>& rows, std::vector<std::string> options = {})
{
    std::vector<std::string> args{"create", dir.path().string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), rows.begin(), rows.end());
    OracleResult r = runOracle(args);
    ASSERT_EQ(r.status, 0) << r.err;
}

// As the main window binds it: a new row gets port 0 and so counts as changed.
void bindNewRowDefaults(SavedConnectionsTable& t)
{
    t.AfterInsert = [](SavedConnectionsTable& table) { table.setFieldInt("port", 0); };
}

} // namespace

// --- fixtures -----------------------------------------------------------------

class FixtureTest : public testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, ReadsRowsInTheOrderOfTheIndependentReader)
{
    TempDir dir;
    copyFixture(GetParam(), dir.path());
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    std::vector<std::string> expected;
    for (const auto& line : expectedRows(GetParam()))
        expected.push_back(decodedLine(line));
    EXPECT_EQ(allRows(t), expected);
    EXPECT_EQ(t.recordCount(), static_cast<int>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest,
                         testing::Values("basic", "big", "cp1252", "deleted", "empty", "mdx-missing", "no-index",
                                         "stars", "narrow-pass"));

TEST(SavedConnectionsTableOpen, FailuresCarryTheirExactMessages)
{
    TempDir dir;
    SavedConnectionsTable t;
    t.setFileName(dir.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "Open: file not found: \"" + dir.file("list.srv") + "\".");
    }
    EXPECT_FALSE(t.active());

    std::filesystem::create_directory(dir.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + dir.file("list.srv") + "\"");
    }

    TempDir notDbf;
    copyFixture("not-dbf", notDbf.path());
    t.setFileName(notDbf.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid DBF file.");
    }
    EXPECT_FALSE(t.active());
    EXPECT_EQ(t.recordCount(), 0);
}

TEST(SavedConnectionsTableOpen, MissingColumnLeavesTheTableOpenWithoutAfterScroll)
{
    TempDir dir;
    copyFixture("missing-column", dir.path());
    SavedConnectionsTable t;
    int scrolls = 0;
    t.AfterScroll = [&](SavedConnectionsTable&) { ++scrolls; };
    t.setFileName(dir.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "dbsrv : Field not found : \"dbtype\"");
    }
    EXPECT_TRUE(t.active());
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t.fieldText("descr"), "Archivio");
    EXPECT_THROW(t.fieldText("dbtype"), DatabaseError);
}

TEST(SavedConnectionsTableOpen, MissingIndexIsNoLongerAnnounced)
{
    TempDir dir;
    copyFixture("mdx-missing", dir.path());
    ASSERT_NE(readFile(dir.file("list.srv"))[28], 0);
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_FALSE(t.indexed());
    EXPECT_EQ(readFile(dir.file("list.srv"))[28], 0);
}

TEST(SavedConnectionsTableOpen, TagWithAnExpressionWeCannotKeepIsDroppedFromTheHeader)
{
    TempDir dir;
    createTable(dir, {"b|h|0|u|p", "a|h|0|u|p"});
    // Rewrite the tag's expression into one we do not evaluate.
    std::string mdx = readFile(dir.file("list.mdx"));
    auto at = mdx.find("DESCR", 0x800);
    ASSERT_NE(at, std::string::npos);
    mdx.replace(at, 5, "TRIM(");
    std::ofstream(dir.file("list.mdx"), std::ios::binary) << mdx;
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_FALSE(t.indexed());
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(readFile(dir.file("list.srv"))[28], 0);
}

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

// --- two processes ----------------------------------------------------------------------

TEST(SavedConnectionsTableLocks, RowEditedByAnotherProcessIsLockedOthersAreNot)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SavedConnectionsTable holder;
        openTableIn(holder, dir.path());
        holder.edit(); // row "a" stays locked until we are told to go
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    SavedConnectionsTable t;
    openTableIn(t, dir.path()); // a reader opens while the writer holds its row
    try {
        t.edit();
        FAIL() << "edit of a locked row succeeded";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Record locked.");
    }
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    EXPECT_THROW(t.remove(), DatabaseError);
    t.next();
    t.edit();
    t.setFieldText("host", "mine");
    t.post();
    EXPECT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // The OS released the dead holder's lock.
    t.first();
    EXPECT_NO_THROW(t.edit());
}

// --- a row that changed between its lookup and its change ----------------------------

// Two tables on one file stand for two programs: `found` has looked the row
// "X" up, then `other` changes it, then `found` changes it in its turn. Its
// record lock is taken only now, so nothing stopped the other change.
struct Meanwhile {
    std::string name;
    std::function<void(SavedConnectionsTable&)> otherChange;
    std::function<void(SavedConnectionsTable&)> change;
    std::string error;
};

void PrintTo(const Meanwhile& c, std::ostream* out) { *out << c.name; }

class RowChangedMeanwhile : public testing::TestWithParam<Meanwhile> {};

void renameTo(SavedConnectionsTable& t, const std::string& descr)
{
    t.edit();
    t.setFieldText("descr", descr);
    t.post();
}

void setHost(SavedConnectionsTable& t, const std::string& host)
{
    t.edit();
    t.setFieldText("host", host);
    t.post();
}

const std::string renamedMeanwhile =
    "The saved connection \"X\" was changed meanwhile by another program (it is now \"Y\"): nothing was changed.";
const std::string deletedMeanwhile =
    "The saved connection \"X\" was deleted meanwhile by another program: nothing was changed.";

TEST_P(RowChangedMeanwhile, IsRefusedNamingTheRowAndNothingIsChanged)
{
    TempDir dir;
    createTable(dir, {"X|h|0|u|p", "Z|h|0|u|p"});
    SavedConnectionsTable found;
    openTableIn(found, dir.path());
    moveToDescription(found, "X");
    SavedConnectionsTable other;
    openTableIn(other, dir.path());
    moveToDescription(other, "X");
    GetParam().otherChange(other);
    const std::vector<std::string> before = runOracle({"dump", dir.path().string()}).lines;

    try {
        GetParam().change(found);
        FAIL() << "a change landed on a row that changed meanwhile";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
    EXPECT_EQ(found.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines, before);
    EXPECT_EQ(runOracle({"check", dir.path().string()}).status, 0);
    // The lock was let go: the other program can go on with the row.
    if (other.presentedCount() > 0) {
        EXPECT_NO_THROW(setHost(other, "again"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowChangedMeanwhile,
                         testing::Values(Meanwhile{"RenamedThenEdited", [](auto& o) { renameTo(o, "Y"); },
                                                   [](auto& t) { setHost(t, "mine"); }, renamedMeanwhile},
                                         Meanwhile{"RenamedThenRenamed", [](auto& o) { renameTo(o, "Y"); },
                                                   [](auto& t) { renameTo(t, "W"); }, renamedMeanwhile},
                                         Meanwhile{"RenamedThenDeleted", [](auto& o) { renameTo(o, "Y"); },
                                                   [](auto& t) { t.remove(); }, renamedMeanwhile},
                                         Meanwhile{"DeletedThenEdited", [](auto& o) { o.remove(); },
                                                   [](auto& t) { setHost(t, "mine"); }, deletedMeanwhile},
                                         Meanwhile{"DeletedThenRenamed", [](auto& o) { o.remove(); },
                                                   [](auto& t) { renameTo(t, "W"); }, deletedMeanwhile},
                                         Meanwhile{"DeletedThenDeleted", [](auto& o) { o.remove(); },
                                                   [](auto& t) { t.remove(); }, deletedMeanwhile}),
                         [](const testing::TestParamInfo<Meanwhile>& info) { return info.param.name; });

// A row still described as it was found is still that row: the change goes
// on, from what the file holds now.
TEST(SavedConnectionsTableLocks, ARowChangedMeanwhileButStillSoDescribedIsChangedFromItsNewValues)
{
    TempDir dir;
    createTable(dir, {"X|h|0|u|p", "Z|h|0|u|p"});
    SavedConnectionsTable found;
    openTableIn(found, dir.path());
    SavedConnectionsTable other;
    openTableIn(other, dir.path());
    setHost(other, "theirs");

    found.edit();
    EXPECT_EQ(found.fieldText("host"), "theirs");
    found.setFieldText("user", "mine");
    found.post();
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0).substr(0, 18), "X|theirs|0|mine|QV");

    setHost(other, "again");
    found.remove();
    EXPECT_EQ(descriptions(found), std::vector<std::string>{"Z"});
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.size(), 1u);
}

// Another copy of the program that keeps the table's lock (hung, or behind a
// stalled network file system) makes a save give up after a while, changing
// nothing, instead of waiting for ever.
TEST(SavedConnectionsTableLocks, ATableHeldTooLongIsBusyAndNothingIsChanged)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.setLockPatience(std::chrono::milliseconds(200));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(dir.file("list.srv").c_str(), O_RDWR);
        char c = RecordLock::tryLockExclusive(fd, SavedConnectionsTable::kTableLockByte, 1) ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        // Held until told, or for ten seconds at most.
        pollfd told{done[0], POLLIN, 0};
        poll(&told, 1, 10000);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);

    const std::string table = readFile(dir.file("list.srv"));
    const std::string index = readFile(dir.file("list.mdx"));
    const std::string busy = "The table \"" + dir.file("list.srv") +
                             "\" is busy: another program is using it. Nothing was changed; try again.";
    t.edit();
    t.setFieldText("descr", "z");
    try {
        t.post();
        FAIL() << "saved while another program held the table";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), busy);
    }
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Edit);
    t.cancel();
    t.append();
    t.setFieldText("descr", "nuova");
    EXPECT_THROW(t.post(), DatabaseError);
    t.cancel();
    EXPECT_THROW(t.remove(), DatabaseError);
    EXPECT_EQ(t.recordCount(), 2);
    SavedConnectionsTable other;
    other.setLockPatience(std::chrono::milliseconds(100));
    other.setFileName(dir.file("list.srv"));
    try {
        other.open();
        FAIL() << "opened while another program held the table";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), busy);
    }
    EXPECT_EQ(readFile(dir.file("list.srv")), table);
    EXPECT_EQ(readFile(dir.file("list.mdx")), index);

    EXPECT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    t.edit();
    t.setFieldText("descr", "z");
    EXPECT_NO_THROW(t.post());
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"b", "z"}));
}

// What opening the table in a child process ended with: its error message,
// "opened", or "hung" when it still waited after five seconds.
std::string openingOutcome(const TempDir& dir, bool readOnly)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        alarm(5);
        std::string result = "opened";
        try {
            SavedConnectionsTable t;
            t.setReadOnly(readOnly);
            openTableIn(t, dir.path());
        } catch (const std::exception& e) {
            result = e.what();
        }
        (void)!write(out[1], result.data(), result.size());
        _exit(0);
    }
    close(out[1]);
    std::string result;
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? "hung" : result;
}

struct NotAFileCase {
    const char* name;
    const char* file; // list.srv or list.mdx
    bool fifo; // else a device
    bool readOnly;
};

void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

class NotAFile : public testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFile, IsRefusedByNameWithoutWaiting)
{
    const NotAFileCase& c = GetParam();
    TempDir dir;
    createTable(dir, {"a|h|0|u|p"});
    std::filesystem::remove(dir.file(c.file));
    if (c.fifo)
        ASSERT_EQ(mkfifo(dir.file(c.file).c_str(), 0600), 0);
    else
        std::filesystem::create_symlink("/dev/zero", dir.file(c.file));
    std::string expected = std::string(c.file) == "list.srv"
                               ? "Unable to open file \"" + dir.file("list.srv") + "\""
                               : "Cannot open the index \"" + dir.file("list.mdx") + "\": it is not a file.";
    EXPECT_EQ(openingOutcome(dir, c.readOnly), expected);
}

INSTANTIATE_TEST_SUITE_P(SavedConnectionsTableOpen, NotAFile,
                         testing::Values(NotAFileCase{"TableIsAFifoForAReader", "list.srv", true, true},
                                         NotAFileCase{"TableIsAFifoForAWriter", "list.srv", true, false},
                                         NotAFileCase{"TableIsADevice", "list.srv", false, false},
                                         NotAFileCase{"IndexIsAFifoForAReader", "list.mdx", true, true},
                                         NotAFileCase{"IndexIsAFifoForAWriter", "list.mdx", true, false},
                                         NotAFileCase{"IndexIsADevice", "list.mdx", false, true}),
                         [](const testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

// --- passwords -----------------------------------------------------------------------------

TEST(SavedConnectionsTablePasswords, ClearPasswordIsReadAndStoredProtectedOnSave)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|InChiaro42"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_EQ(t.fieldText("pass"), "InChiaro42");
    t.edit();
    t.setFieldText("host", "other");
    t.post();
    std::string file = readFile(dir.file("list.srv"));
    EXPECT_EQ(file.find("InChiaro42"), std::string::npos);
    EXPECT_NE(file.find(PasswordVault::marker), std::string::npos);
    SavedConnectionsTable again;
    openTableIn(again, dir.path());
    EXPECT_EQ(again.fieldText("pass"), "InChiaro42");
}

TEST(SavedConnectionsTablePasswords, NewPasswordNeverReachesTheFileInClear)
{
    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.append();
    t.setFieldText("descr", "x");
    t.setFieldText("pass", "Segretissimo!");
    t.post();
    EXPECT_EQ(readFile(dir.file("list.srv")).find("Segretissimo!"), std::string::npos);
    EXPECT_EQ(t.fieldText("pass"), "Segretissimo!");
}

TEST(SavedConnectionsTablePasswords, AnotherKeysPasswordGivesAClearMessageAndStaysStored)
{
    std::string foreign = PasswordVault(PasswordKey(PasswordKey::Bytes{}, "another machine")).protect("pw", {"h", "u"});
    TempDir dir;
    createTable(dir, {"Sede|h|0|u|" + foreign});
    // This user has a key of their own, which cannot open the value.
    PasswordKeyStore::forThisUser().key();
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    try {
        t.fieldText("pass");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnreadablePassword);
        std::string m = e.what();
        EXPECT_NE(m.find("\"Sede\""), std::string::npos) << m;
        EXPECT_NE(m.find("again"), std::string::npos) << m;
    }
    t.edit();
    t.setFieldText("host", "h2");
    t.post();
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0), "Sede|h2|0|u|" + foreign + "||");
    t.edit();
    t.setFieldText("pass", "nuova");
    t.post();
    EXPECT_EQ(t.fieldText("pass"), "nuova");
}

// A password in clear held for a row being edited is wiped when it is
// replaced, saved, cancelled or deleted, and so is one read in clear from the
// file once the row is saved protected.
TEST(SavedConnectionsTablePasswords, ClearPasswordsAreWipedWhenTheRowDropsThem)
{
    const std::string stored = "StoredInClear-4f1c9a7e2b";
    const std::string replaced = "Replaced-9c3e1b7a5d2f";
    const std::string saved = "Saved-2a7f9e1c4b8d";
    const std::string cancelled = "Cancelled-7e2b9f4a1c6d";
    const std::string deleted = "Deleted-5b8e2c9f1a7d";
    TempDir dir;
    createTable(dir, {"a|h|0|u|" + stored, "b|h|0|u|p", "c|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    FreedMemoryWatch& watch = freedMemoryWatch();
    watch.secrets = {stored, replaced, saved, cancelled, deleted};
    watch.found = {};
    watch.armed = true;

    t.edit();
    t.setFieldText("host", "other"); // the stored password is saved protected
    t.post();
    t.edit();
    t.setFieldText("pass", replaced);
    t.setFieldText("pass", saved);
    t.next();
    t.edit();
    t.setFieldText("pass", cancelled);
    t.cancel();
    t.edit();
    t.setFieldText("pass", deleted);
    t.remove();

    watch.armed = false;
    EXPECT_EQ(watch.found, "") << "a password in clear went back to the heap unwiped";
    EXPECT_EQ(readFile(dir.file("list.srv")).find(stored), std::string::npos);
}

// Every holder of a clear password is a Secret (or a PasswordKey for the
// key): neither can be copied by accident, and a Secret wipes every buffer it
// lets go of, however it grows, moves or ends.
static_assert(!std::is_copy_constructible_v<Secret> && !std::is_copy_assignable_v<Secret>);
static_assert(!std::is_copy_constructible_v<PasswordKey> && !std::is_copy_assignable_v<PasswordKey>);
static_assert(!std::is_copy_constructible_v<SavedConnection>);

TEST(SavedConnectionsTablePasswords, ASecretWipesWhatItLetsGo)
{
    const std::string typed = "Typed-8d2f6a1c9e3b7a5d4c2e1f0a9b8c7d6e";
    const std::string moved = "Moved-3c7e1a9f5b2d8c4e6a1f3b9d7c5e2a8f";
    FreedMemoryWatch& watch = freedMemoryWatch();
    watch.secrets = {typed, moved};
    watch.found = {};
    watch.armed = true;
    {
        Secret grown;
        for (char c : typed) // outgrows its buffer several times
            grown.push_back(c);
        Secret taken(std::move(grown));
        taken = Secret(moved);
        Secret other("Another secret, long enough to live on the heap");
        other = std::move(taken);
        EXPECT_EQ(other.view(), moved);
        other.clear();
        EXPECT_TRUE(other.empty());
    }
    watch.armed = false;
    EXPECT_EQ(watch.found, "") << "a secret went back to the heap unwiped";
}

// The password as this user's key protects it for `owner`.
std::string protectedHere(const std::string& clear, const PasswordVault::Owner& owner)
{
    return PasswordVault(PasswordKeyStore::forThisUser().key()).protect(clear, owner);
}

std::string unreadableMessageOf(const SavedConnectionsTable& t)
{
    try {
        return "(read " + t.fieldText("pass") + ")";
    } catch (const DatabaseError& e) {
        if (e.kind() != ErrorKind::UnreadablePassword)
            throw;
        return e.what();
    }
}

std::string unreadableMessageFor(const std::string& description)
{
    return "The saved password of \"" + description + "\" cannot be read on this machine: enter its password again.";
}

TEST(SavedConnectionsTablePasswords, AnotherUsersKeyCannotUndoThem)
{
    TempDir dir;
    TempDir otherUsersConfig;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "Segreto1"}});
    {
        ScopedVariable otherUser("XDG_CONFIG_HOME", otherUsersConfig.path().string());
        SavedConnectionsTable t;
        openTableIn(t, dir.path());
        // A user with no key at all is told which key file is missing, not
        // to enter the password again.
        EXPECT_EQ(unreadableMessageOf(t), "The saved password of \"Sede\" cannot be read on this machine: its key file "
                                          "\"" +
                                              otherUsersConfig.file("quorvane/quorvane.key") +
                                              "\" is not there. Run as the user who saved the password (with that "
                                              "user's home folder), whose key it needs.");
        PasswordKeyStore::forThisUser().key();
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor("Sede"));
    }
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
}

// A value in the file that was saved for another host or user, as when
// someone points a row at their own server without knowing its password.
TEST(SavedConnectionsTablePasswords, AValueSavedForAnotherHostOrUserCannotBeUndone)
{
    const std::string value = protectedHere("Segreto1", {"srv1", "sa"});
    TempDir dir;
    createTable(dir, {"Sede|srv1|0|sa|" + value, "Altro host|evil.example.com|0|sa|" + value,
                      "Altro utente|srv1|0|admin|" + value});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    moveToDescription(t, "Sede");
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    for (const std::string description : {"Altro host", "Altro utente"}) {
        moveToDescription(t, description);
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor(description));
        // Saving the row without a new password keeps the value unusable.
        t.edit();
        t.setFieldText("descr", description + "!");
        t.post();
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor(description + "!"));
    }
}

TEST(SavedConnectionsTablePasswords, APasswordFollowsItsRowToANewHostAndUser)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "Segreto1"}});
    const std::string before = runOracle({"dump", dir.path().string()}).lines.at(0);
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.edit();
    t.setFieldText("host", "srv2,1433");
    t.setFieldText("user", "backup");
    // An edit not yet saved still gives the password.
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    t.post();
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    const std::string after = runOracle({"dump", dir.path().string()}).lines.at(0);
    EXPECT_NE(after.substr(after.find("|backup|")), before.substr(before.find("|sa|")));

    SavedConnectionsTable again;
    openTableIn(again, dir.path());
    EXPECT_EQ(again.fieldText("pass"), "Segreto1");
}

TEST(SavedConnectionsTablePasswords, ProtectedFormThatDoesNotFitRefusesTheSaveAndKeepsTheEdit)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p"}, {"--width-pass", "40"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.edit();
    t.setFieldText("pass", "una password piuttosto lunga");
    EXPECT_THROW(t.post(), DatabaseError);
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Edit);
    EXPECT_TRUE(t.modified());
    EXPECT_EQ(t.fieldText("pass"), "una password piuttosto lunga");
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0), "a|h|0|u|p||");
}
