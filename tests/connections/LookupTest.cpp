// The lookup by description: its star patterns, its final comparison that
// lowers A to Z only, and the narrowing it leaves behind; the run's lookup of
// its one row through the index, which finds what the table's lookup finds.

#include "DatabaseErrors.h"
#include "Fixtures.h"
#include "RawTable.h"
#include "SavedConnections.h"
#include "TempDir.h"

#include "connections/DescriptionMatch.h"
#include "connections/SavedConnection.h"
#include "connections/SavedConnectionLookup.h"
#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace quorvane;
using namespace quorvane::test;

namespace {

struct LookupCase {
    const char* fixture;
    std::string text;
    bool found;
    std::string current; // description of the current row afterwards, "-" for none
};

std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.fixture << " \"" << c.text << "\""; }

} // namespace

const LookupCase kLookupCases[] = {
    {"basic", "SEDE", true, "Sede"},
    {"basic", "Sede ", false, "-"},
    {"basic", "PROD", true, "Prod"},
    {"basic", "prod", true, "Prod"},
    {"basic", "città", true, "Città"},
    {"basic", "CITTÀ", false, "Città"},
    {"basic", "Sede dell'ufficio", true, "Sede dell'ufficio"},
    {"basic", "Sede*", false, "Sede"},
    {"basic", "*ufficio", false, "Sede dell'ufficio"},
    {"basic", "*rchivi*", false, "Archivio"},
    {"basic", "", false, "-"},
    {"basic", "Nessuna", false, "-"},
    {"stars", "Prod*", false, "Prod"},
    {"stars", "*Sede", true, "*Sede"},
    {"stars", "", true, ""},
    {"stars", "*", false, "-"},
    {"stars", "**", false, "-"},
    {"no-index", "prod", true, "Prod"},
    // A description stored in the table's code page, not in UTF-8.
    {"cp1252", "CITTà", true, "Città"},
    {"cp1252", "CITTÀ", false, "Città"},
    {"big", "conn 1009", true, "Conn 1009"},
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsOnlyWhatTheRulesSay)
{
    const LookupCase& c = GetParam();
    TempDir dir;
    copyFixture(c.fixture, dir.path());
    SavedConnectionsTable t;
    int scrolls = 0;
    t.AfterScroll = [&](SavedConnectionsTable&) { ++scrolls; };
    openTableIn(t, dir.path());
    int count = t.recordCount();
    scrolls = 0;
    EXPECT_EQ(t.lookupByDescription(c.text), c.found);
    EXPECT_EQ(t.currentIndex() < 0 ? std::string("-") : t.fieldText("descr"), c.current);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t.recordCount(), count);
}

INSTANTIATE_TEST_SUITE_P(SavedConnectionsTable, LookupTest, testing::ValuesIn(kLookupCases));

// ---- The run's lookup of its one row ------------------------------------------

namespace {

std::string shown(const SavedConnection& row)
{
    return row.descr + "|" + row.host + "|" + std::to_string(row.port) + "|" + row.user + "|" +
           std::string(row.pass.view());
}

// What the table opened for reading only makes current, "-" for nothing.
std::string foundByTheTable(const std::filesystem::path& dir, const std::string& text)
{
    SavedConnectionsTable t;
    t.setReadOnly(true);
    openTableIn(t, dir);
    return t.lookupByDescription(text) ? shown(t.current()) : "-";
}

std::string foundByTheRun(const std::filesystem::path& dir, const std::string& text)
{
    std::optional<SavedConnection> row = SavedConnectionLookup::find((dir / "list.srv").string(), text);
    return row ? shown(*row) : "-";
}

// Record `recno` of basic/list.srv, described as `descr`, or deleted.
void rewriteRecord(const std::string& table, uint32_t recno, const std::string& descr, bool deleted = false)
{
    const TableLayout layout = layoutOf(table);
    const Column d = layout.columns.at("DESCR");
    std::string value = descr;
    value.resize(d.width, ' ');
    const std::size_t at = layout.headerLength + (recno - 1) * layout.recordLength;
    writeAt(table, at, deleted ? "*" : " ");
    writeAt(table, at + d.offset, value);
}

uint32_t recordDescribed(const std::string& table, const std::string& descr)
{
    const TableLayout layout = layoutOf(table);
    const Column d = layout.columns.at("DESCR");
    const std::string bytes = readFile(table);
    for (uint32_t r = 1; r <= layout.count; ++r) {
        std::string value = bytes.substr(layout.headerLength + (r - 1) * layout.recordLength + d.offset, d.width);
        if (value.substr(0, value.find_last_not_of(' ') + 1) == descr)
            return r;
    }
    throw std::logic_error("no record described as " + descr);
}

} // namespace

class RunLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(RunLookupTest, FindsTheRowTheTableFinds)
{
    const LookupCase& c = GetParam();
    TempDir dir;
    copyFixture(c.fixture, dir.path());
    const std::string expected = foundByTheTable(dir.path(), c.text);
    EXPECT_EQ(expected == "-", !c.found);
    EXPECT_EQ(foundByTheRun(dir.path(), c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(SavedConnectionLookup, RunLookupTest, testing::ValuesIn(kLookupCases));

// The row is found through the index: a damaged record elsewhere, which
// refuses the whole table, is not read; the row's own record is read and
// checked as opening checks it.
struct AloneCase {
    const char* fixture;
    std::string text;
    std::string other; // the stored description of a record left unread
    std::string stored; // and that of the record found
};

std::ostream& operator<<(std::ostream& out, const AloneCase& c) { return out << c.fixture << " \"" << c.text << "\""; }

class RunLookupAlone : public testing::TestWithParam<AloneCase> {};

TEST_P(RunLookupAlone, ReadsTheRowsRecordAloneThroughTheIndex)
{
    const AloneCase& c = GetParam();
    TempDir dir;
    copyFixture(c.fixture, dir.path());
    const std::string table = dir.file("list.srv");
    const TableLayout layout = layoutOf(table);
    const auto spoil = [&](const std::string& stored) {
        writeAt(table, layout.headerLength + (recordDescribed(table, stored) - 1) * layout.recordLength, "X");
    };
    const std::string row = foundByTheTable(dir.path(), c.text);
    ASSERT_NE(row, "-");

    spoil(c.other);
    const std::string refused = databaseErrorOf([&] { foundByTheTable(dir.path(), c.text); });
    EXPECT_NE(refused, "");
    EXPECT_EQ(foundByTheRun(dir.path(), c.text), row);

    spoil(c.stored);
    EXPECT_EQ(databaseErrorOf([&] { foundByTheRun(dir.path(), c.text); }),
              databaseErrorOf([&] { foundByTheTable(dir.path(), c.text); }));
}

INSTANTIATE_TEST_SUITE_P(SavedConnectionLookup, RunLookupAlone,
                         testing::Values(AloneCase{"big", "Conn 1009", "Conn 1000", "Conn 1009"},
                                         AloneCase{"big", "CONN 1009", "Conn 1000", "Conn 1009"},
                                         AloneCase{"basic", "prod", "Archivio", "Prod"},
                                         AloneCase{"basic", "città", "Sede", "Città"},
                                         AloneCase{"cp1252", "CITTà", "Roma", "Citt\xE0"}));

// What the index cannot settle, the whole table does, as the table's own
// lookup would.
struct UnsettledCase {
    const char* name;
    std::function<void(const std::string& table)> change; // done behind the index's back
    std::string text;
    std::string found; // descr|host
};

void PrintTo(const UnsettledCase& c, std::ostream* out) { *out << c.name; }

class RunLookupUnsettled : public testing::TestWithParam<UnsettledCase> {};

TEST_P(RunLookupUnsettled, IsLeftToTheWholeTable)
{
    const UnsettledCase& c = GetParam();
    TempDir dir;
    copyFixture("basic", dir.path());
    c.change(dir.file("list.srv"));
    const std::string expected = foundByTheTable(dir.path(), c.text);
    EXPECT_EQ(expected.substr(0, c.found.size() + 1), c.found + "|");
    EXPECT_EQ(foundByTheRun(dir.path(), c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLookupUnsettled,
    testing::Values(
        // The index lists Prod's record under its old key: the table sorts
        // the rows itself, and finds the other prod.
        UnsettledCase{"ListedUnderAnOldKey",
                      [](const std::string& t) { rewriteRecord(t, recordDescribed(t, "Prod"), "Zeta"); }, "PROD",
                      "prod|10.0.0.6"},
        UnsettledCase{"ListedButDeleted",
                      [](const std::string& t) { rewriteRecord(t, recordDescribed(t, "Prod"), "Prod", true); }, "Prod",
                      "prod|10.0.0.6"},
        // A row the index lacks, as another program's write leaves it.
        UnsettledCase{"NotListed",
                      [](const std::string& t) { rewriteRecord(t, recordDescribed(t, "Archivio"), "Nuova"); }, "nuova",
                      "Nuova|arch"}),
    [](const testing::TestParamInfo<UnsettledCase>& info) { return std::string(info.param.name); });

TEST(LookupNarrowing, StaysAndHidesSavedRowsItDoesNotAdmit)
{
    TempDir dir;
    copyFixture("basic", dir.path());
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_FALSE(t.lookupByDescription("Sede*"));
    EXPECT_EQ(t.presentedCount(), 2);
    t.next();
    EXPECT_EQ(t.fieldText("descr"), "Sede dell'ufficio");
    t.edit();
    t.setFieldText("descr", "Ufficio");
    t.post();
    EXPECT_EQ(t.presentedCount(), 1);
    t.refresh();
    EXPECT_EQ(t.presentedCount(), 1);
    EXPECT_EQ(t.recordCount(), 6);
}

TEST(LookupNarrowing, NothingFoundLeavesNoRowPresented)
{
    TempDir dir;
    copyFixture("basic", dir.path());
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_FALSE(t.lookupByDescription("assente"));
    EXPECT_EQ(t.presentedCount(), 0);
    t.first();
    EXPECT_EQ(t.currentIndex(), -1);
    EXPECT_EQ(t.fieldText("host"), "");
    EXPECT_EQ(t.recordCount(), 6);
}

TEST(DescriptionMatchRules, StarsAndCase)
{
    struct Case {
        const char* text;
        const char* description;
        bool admitted;
    } cases[] = {
        {"sede", "SEDE", true},
        {"Sede", "Sede ", false},
        {"Se*", "sede", true},
        {"*DE", "sede", true},
        {"*ed*", "Sede", true},
        {"*", "anything", false},
        {"**", "", false},
        {"città", "CITTÀ", true},
        {"a*b", "a*b", true},
        {"a*b", "axb", false},
        {"", "", true},
        {"x*", "x", true},
        // Plain ASCII on one side only, and texts shorter than the pattern.
        {"CITT*", "Città", true},
        {"*À", "città", true},
        {"cittÀ", "citta", false},
        {"Se*", "S", false},
        {"*xyz*", "xy", false},
        {"*DE", "de", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionMatch(c.text).admits(c.description), c.admitted) << c.text << " / " << c.description;
    EXPECT_TRUE(DescriptionMatch::sameIgnoringAsciiCase("Città", "cITTà"));
    EXPECT_FALSE(DescriptionMatch::sameIgnoringAsciiCase("Città", "CITTÀ"));
}
