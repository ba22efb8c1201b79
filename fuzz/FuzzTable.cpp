// fuzz_table: arbitrary bytes as list.srv and list.mdx (layout in
// TableInput.h), opened and used through SavedConnectionsTable as the program uses them.
//
// Properties:
//   - opening ends in success, a DatabaseError or a GeneralError: nothing
//     else, no crash, no hang, no sanitizer report;
//   - an opening that fails writes nothing: every file in the folder keeps
//     its bytes and no file appears or goes;
//   - an opened table shows every saved connection once: walking it visits
//     recordCount() rows, and every field of every row reads as text (or as
//     a clear error);
//   - a row found by its description carries that description, and the
//     run's lookup through the index finds that very row (another so
//     described only where the index does not match the table);
//   - opening again shows the same rows in the same order with the same
//     field texts and writes nothing (whatever the first opening repaired, it
//     repaired for good);
//   - opened for writing, rows can be added, edited and removed (or the
//     change is refused with a clear error), and the table then opens again
//     holding exactly the rows it should, with nothing to repair;
//   - opened for reading only, adding and removing are refused and nothing
//     at all is written.
#include "FuzzSupport.h"
#include "IndexEntries.h"
#include "ScratchFolder.h"
#include "TableInput.h"

#include "connections/PasswordVault.h"
#include "connections/SavedConnection.h"
#include "connections/SavedConnectionLookup.h"
#include "connections/SavedConnectionsTable.h"
#include "dbase/DbfFile.h"
#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::fuzz {
namespace {

namespace fs = std::filesystem;

// Whether the only change is list.srv cut back to a prefix of itself ending
// in the end-of-file mark, which is what dropping an uncounted tail does.
bool onlyTableTailCut(const Files& before, const Files& after)
{
    if (before.size() != after.size())
        return false;
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        if (it == after.end())
            return false;
        const std::string& now = it->second;
        if (name != "list.srv") {
            if (now != bytes)
                return false;
            continue;
        }
        if (now.empty() || now.size() >= bytes.size() || now.back() != '\x1A' ||
            bytes.compare(0, now.size() - 1, now, 0, now.size() - 1) != 0)
            return false;
    }
    return true;
}

// An opening that fails must leave every file as it was. Known open (see
// fuzz/known-open): a table that lacks a column is opened, and its index
// repaired, before the missing column is reported; an uncounted tail is cut
// from the table before the rest of the opening can still fail.
void checkFailedOpening(const Files& before, bool leftOpen, const std::string& error)
{
    const Files after = ScratchFolder::instance().snapshot();
    if (before == after)
        return;
    const std::string what = "an opening that failed (" + error + ") wrote to the folder:" + changes(before, after);
    if (leftOpen && error.starts_with("dbsrv : Field not found"))
        failUnlessKnownOpen("open-writes-before-missing-column", what);
    else if (onlyTableTailCut(before, after))
        failUnlessKnownOpen("open-cuts-tail-before-failing", what);
    else
        fail(what);
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// ---- Reading a table --------------------------------------------------------

struct Column {
    std::string name;
    bool numeric = false;
};

// The columns as the file declares them, read through a second, read-only
// handle (SavedConnectionsTable names none of them).
std::vector<Column> columnsOf(const fs::path& table)
{
    std::vector<Column> columns;
    DbfFile file(table.string(), false);
    for (const auto& f : file.fields())
        columns.push_back({f.name, f.type == 'N' || f.type == 'F'});
    return columns;
}

// A field as the windows would show it: its text, or the error it gives.
std::string fieldShown(const SavedConnectionsTable& t, const Column& column)
{
    std::string shown;
    try {
        shown = t.fieldText(column.name);
    } catch (const DatabaseError& e) {
        shown = std::string("<error: ") + e.what() + ">";
    }
    if (column.numeric) {
        try {
            shown += " = " + std::to_string(t.fieldInt(column.name));
        } catch (const DatabaseError& e) {
            shown += std::string(" <not a number: ") + e.what() + ">";
        }
    }
    return shown;
}

// The list of the Server page shows each row's own description. A numeric
// column's text is trimmed, so only a text column compares.
void checkListedDescriptions(SavedConnectionsTable& t, const std::vector<Column>& columns)
{
    const auto descr = std::find_if(columns.begin(), columns.end(),
                                    [](const Column& c) { return sameIgnoringAsciiCase(c.name, "descr"); });
    if (descr == columns.end() || descr->numeric)
        return;
    for (int i = 0; i < t.presentedCount(); ++i) {
        t.moveTo(i);
        if (t.descriptionAt(i) != t.fieldText("descr"))
            fail("row " + std::to_string(i) + " is listed as [" + printable(t.descriptionAt(i)) +
                 "] but its description reads [" + printable(t.fieldText("descr")) + "]");
    }
}

using Rows = std::vector<std::vector<std::string>>;

// Every presented row, first to last, by moving through the table.
Rows walk(SavedConnectionsTable& t, const std::vector<Column>& columns)
{
    Rows rows;
    t.first();
    while (!t.eof()) {
        if (rows.size() > static_cast<std::size_t>(t.presentedCount()))
            fail("walking visits more rows than the table presents");
        std::vector<std::string> row;
        for (const auto& c : columns)
            row.push_back(fieldShown(t, c));
        rows.push_back(std::move(row));
        t.next();
    }
    if (rows.size() != static_cast<std::size_t>(t.presentedCount()) || t.presentedCount() != t.recordCount())
        fail("walking visits " + std::to_string(rows.size()) + " rows, the table presents " +
             std::to_string(t.presentedCount()) + " and counts " + std::to_string(t.recordCount()));
    checkListedDescriptions(t, columns);
    return rows;
}

std::vector<std::string> descriptions(const SavedConnectionsTable& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.presentedCount(); ++i)
        out.push_back(t.descriptionAt(i));
    return out;
}

// The looked-up text in one of the four forms the command line allows.
std::string lookupText(const std::string& description, unsigned form)
{
    switch (form) {
    case 1:
        return description + "*";
    case 2:
        return "*" + description;
    case 3:
        return "*" + description + "*";
    default:
        return description;
    }
}

// A saved connection as a failure message compares it: every field, or the
// error reading it gave.
template <typename Read>
std::string connectionShown(Read&& read)
{
    try {
        std::optional<SavedConnection> row = read();
        if (!row)
            return "<none>";
        return printable(row->descr + "|" + row->host + "|" + std::to_string(row->port) + "|" + row->user + "|" +
                         std::string(row->pass.view()) + "|" + row->database + "|" + row->dbtype);
    } catch (const std::exception& e) {
        return std::string("<error: ") + e.what() + ">";
    }
}

// The run's lookup of its one row, through the index where it can tell,
// finds the row the table's lookup (just made, its answer `found`) makes
// current, read alike. Only where the index does not match the table, which
// the table then orders itself, may it find another of the rows so
// described.
void checkRunLookup(const SavedConnectionsTable& t, const std::string& text, bool found, bool indexMatches)
{
    const std::string byTable = connectionShown([&] { return found ? std::optional(t.current()) : std::nullopt; });
    std::optional<std::string> runDescr;
    const std::string byRun = connectionShown([&] {
        std::optional<SavedConnection> row = SavedConnectionLookup::find(t.fileName(), text);
        if (row)
            runDescr = row->descr;
        return row;
    });
    if (byRun == byTable)
        return;
    if (!indexMatches && runDescr && sameIgnoringAsciiCase(*runDescr, text))
        return;
    fail("looking up [" + printable(text) + "] the run finds " + byRun + " where the table finds " + byTable);
}

// Whether the index holds the live records one to one under their own keys,
// read independently (as opening compares them, but apart from its code).
bool indexMatchesTable(const TableInput& input)
{
    if (!input.withIndex)
        return true;
    const auto tag = readTagEntries(input.index, "DESCR");
    const auto keys = tag ? recordKeys(input.table, *tag) : std::nullopt;
    return tag && keys && entriesDisagree(*tag, *keys).empty();
}

void checkLookup(SavedConnectionsTable& t, const TableInput& input, bool indexMatches)
{
    const int count = t.presentedCount();
    const std::string description = count > 0 ? t.descriptionAt(static_cast<int>(input.rowPick) % count) : "none";
    const std::string text = lookupText(description, input.lookupForm);
    const bool found = t.lookupByDescription(text);
    if (found && !sameIgnoringAsciiCase(t.fieldText("descr"), text))
        fail("looking up [" + printable(text) + "] found the row [" + printable(t.fieldText("descr")) + "]");
    // A description that is no pattern itself is always among what it narrows to.
    const bool plain = !description.empty() && description.front() != '*' && description.back() != '*';
    if (count > 0 && input.lookupForm == 0 && plain && t.presentedCount() == 0)
        fail("looking up the description [" + printable(text) + "] of a row shows no row");
    checkRunLookup(t, text, found, indexMatches);
}

// ---- Changing a table -------------------------------------------------------

// The descriptions the rows should have, kept beside the table as it changes;
// `exact` turns false once a change was refused, when the count alone is
// known no more.
struct Expected {
    std::vector<std::string> descriptions;
    bool exact = true;

    void replace(const std::string& before, const std::string& after)
    {
        auto it = std::find(descriptions.begin(), descriptions.end(), before);
        if (it == descriptions.end())
            fail("the row [" + printable(before) + "] was not shown before");
        *it = after;
    }
    void remove(const std::string& description)
    {
        auto it = std::find(descriptions.begin(), descriptions.end(), description);
        if (it == descriptions.end())
            fail("the removed row [" + printable(description) + "] was not shown before");
        descriptions.erase(it);
    }
};

// A description built from a row's (its ASCII part, so that it fits and is
// UTF-8) and a mark: new keys land among the existing ones, not all at the end.
std::string descriptionNear(const SavedConnectionsTable& t, unsigned pick, char mark)
{
    std::string text;
    if (t.presentedCount() > 0)
        for (char c : t.descriptionAt(static_cast<int>(pick) % t.presentedCount()))
            if (c > ' ' && c < 0x7F)
                text += c;
    const auto width = static_cast<std::size_t>(std::max(t.fieldWidth("descr"), 1));
    text.resize(std::min(text.size(), width - 1));
    return text + mark;
}

// Sets the values of a saved connection on the pending row and saves it;
// false when the table's columns refuse them (too narrow, numeric, ...).
bool saveRow(SavedConnectionsTable& t, const std::string& description)
{
    try {
        t.setFieldText("descr", description);
        t.setFieldText("host", "h");
        t.setFieldInt("port", 1433);
        t.setFieldText("user", "u");
        // A protected password needs a wide column; narrow tables keep none.
        if (static_cast<std::size_t>(t.fieldWidth("pass")) >= PasswordVault::protectedLength(1))
            t.setFieldText("pass", "p");
        t.post();
    } catch (const DatabaseError&) {
        t.cancel();
        return false;
    }
    if (t.fieldText("descr") != description)
        fail("the saved row is not current: it reads [" + printable(t.fieldText("descr")) + "], not [" +
             printable(description) + "]");
    return true;
}

void addRow(SavedConnectionsTable& t, unsigned pick, Expected& expected)
{
    const int before = t.recordCount();
    const std::string description = descriptionNear(t, pick, '~');
    t.append();
    if (!saveRow(t, description)) {
        expected.exact = false;
        return;
    }
    if (t.recordCount() != before + 1)
        fail("adding a row counts " + std::to_string(t.recordCount()) + " rows after " + std::to_string(before));
    expected.descriptions.push_back(description);
}

// Gives a row another description: its index key moves.
void editRow(SavedConnectionsTable& t, unsigned pick, Expected& expected)
{
    const int count = t.presentedCount();
    if (count == 0)
        return;
    const int at = static_cast<int>(pick) % count;
    t.moveTo(at);
    const std::string before = t.descriptionAt(at);
    const std::string after = descriptionNear(t, pick + 3, '!');
    try {
        t.edit();
    } catch (const DatabaseError&) {
        expected.exact = false;
        return;
    }
    if (!saveRow(t, after)) {
        expected.exact = false;
        return;
    }
    if (t.recordCount() != count)
        fail("editing a row changed the count from " + std::to_string(count) + " to " +
             std::to_string(t.recordCount()));
    expected.replace(before, after);
}

void removeRow(SavedConnectionsTable& t, unsigned pick, Expected& expected)
{
    const int before = t.recordCount();
    if (before == 0)
        return;
    const int at = static_cast<int>(pick) % t.presentedCount();
    t.moveTo(at);
    const std::string description = t.descriptionAt(at);
    try {
        t.remove();
    } catch (const DatabaseError&) {
        expected.exact = false;
        return;
    }
    if (t.recordCount() != before - 1)
        fail("removing a row counts " + std::to_string(t.recordCount()) + " rows after " + std::to_string(before));
    expected.remove(description);
}

// ---- One input -----------------------------------------------------------------

// Opens again what opened before: any error now is a finding.
void reopen(SavedConnectionsTable& t, const std::string& why)
{
    try {
        t.open();
    } catch (const std::exception& e) {
        fail("the table opened before but not " + why + ": " + e.what());
    }
}

void readOnlySession(SavedConnectionsTable& t, const TableInput& input, const Files& before,
                     const std::vector<Column>& columns)
{
    const ScratchFolder& scratch = ScratchFolder::instance();
    const Rows rows = walk(t, columns);
    bool refused = false;
    try {
        t.append();
    } catch (const DatabaseError&) {
        refused = true;
    }
    if (!refused)
        fail("a table open for reading only took a new row");
    t.first();
    if (t.recordCount() > 0) {
        refused = false;
        try {
            t.remove();
        } catch (const DatabaseError&) {
            refused = true;
        }
        if (!refused)
            fail("a table open for reading only let a row be removed");
    }
    checkLookup(t, input, indexMatchesTable(input));
    t.close();
    reopen(t, "a second time for reading");
    if (walk(t, columns) != rows)
        fail("opened again for reading, the table shows other rows");
    t.close();
    expectUnchanged(before, scratch.snapshot(), "a table open for reading only");
}

// Whether the given index lists a live record under a key other than the
// record's own (a crash between a record's change and its key's leaves
// one); an opening that checked only the order of the entries would keep it.
bool holdsStaleKey(const TableInput& input)
{
    const auto tag = readTagEntries(input.index, "DESCR");
    const auto keys = tag ? recordKeys(input.table, *tag) : std::nullopt;
    if (!keys)
        return false;
    for (const IndexEntry& e : tag->entries)
        if (e.record > 0 && e.record < keys->size() && !(*keys)[e.record].deleted && e.key != (*keys)[e.record].key)
            return true;
    return false;
}

// What our changes wrote must be right in itself: read with an independent
// reader, the index lists every live record once with its own key, in key
// order.
void checkIndexAfterChanges(const SavedConnectionsTable& t, const Files& files)
{
    auto mdx = files.find("list.mdx");
    if (!t.indexed() || mdx == files.end())
        return;
    const auto tag = readTagEntries(mdx->second, "DESCR");
    const auto keys = tag ? recordKeys(files.at("list.srv"), *tag) : std::nullopt;
    if (!tag || !keys)
        fail("after our changes the index in use cannot be read independently");
    const std::string why = entriesDisagree(*tag, *keys);
    if (why.empty())
        return;
    fail("after our changes the index disagrees with the table: " + why);
}

// Up to four rounds of changes, so that blocks fill, split, empty and merge.
Expected changeRows(SavedConnectionsTable& t, const TableInput& input)
{
    Expected expected{descriptions(t)};
    const unsigned rounds = 1 + (input.rowPick >> 2);
    for (unsigned round = 0; round < rounds; ++round) {
        const unsigned pick = input.rowPick + 5 * round;
        addRow(t, pick, expected);
        editRow(t, pick + 1, expected);
        removeRow(t, pick + 2, expected);
        removeRow(t, pick, expected);
    }
    return expected;
}

// The table as our changes left it opens, needs no repair, and holds the
// rows expected.
void checkAfterChanges(SavedConnectionsTable& t, const std::vector<Column>& columns, Expected expected)
{
    const ScratchFolder& scratch = ScratchFolder::instance();
    const Files changed = scratch.snapshot();
    reopen(t, "after rows were added, edited and removed");
    walk(t, columns);
    const Files reopened = scratch.snapshot();
    checkIndexAfterChanges(t, reopened);
    if (!expected.exact)
        return;
    if (changed != reopened)
        fail("opening the table after our changes wrote to the folder:" + changes(changed, reopened));
    std::vector<std::string> now = descriptions(t);
    std::sort(now.begin(), now.end());
    std::sort(expected.descriptions.begin(), expected.descriptions.end());
    if (now != expected.descriptions)
        fail("after adding, editing and removing rows the table holds " + std::to_string(now.size()) +
             " rows instead of the " + std::to_string(expected.descriptions.size()) + " expected, or others");
}

void writableSession(SavedConnectionsTable& t, const TableInput& input, const std::vector<Column>& columns)
{
    const Rows rows = walk(t, columns);
    // Opening for writing put the index right, or stopped using it.
    checkLookup(t, input, true);
    const bool indexed = t.indexed();
    t.close();

    const ScratchFolder& scratch = ScratchFolder::instance();
    const Files repaired = scratch.snapshot();
    if (indexed && input.withIndex && repaired.count("list.mdx") && repaired.at("list.mdx") == input.index &&
        holdsStaleKey(input))
        fail("the opening kept an index that lists a row under a key its record no longer gives");
    reopen(t, "a second time");
    if (walk(t, columns) != rows)
        fail("opened again, the table shows other rows");
    expectUnchanged(repaired, scratch.snapshot(), "opening again what the first opening left");

    Expected expected = changeRows(t, input);
    t.close();
    checkAfterChanges(t, columns, std::move(expected));
    t.close();
}

void run(const TableInput& input)
{
    const ScratchFolder& scratch = ScratchFolder::instance();
    scratch.empty();
    scratch.write("list.srv", input.table);
    if (input.withIndex)
        scratch.write("list.mdx", input.index);
    const Files before = scratch.snapshot();

    SavedConnectionsTable t;
    t.setFileName((scratch.dir() / "list.srv").string());
    t.setReadOnly(input.readOnly);
    try {
        t.open();
    } catch (const DatabaseError& e) {
        checkFailedOpening(before, t.active(), e.what());
        return;
    } catch (const GeneralError& e) {
        checkFailedOpening(before, t.active(), e.what());
        return;
    }
    const std::vector<Column> columns = columnsOf(scratch.dir() / "list.srv");
    if (input.readOnly)
        readOnlySession(t, input, before, columns);
    else
        writableSession(t, input, columns);
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace quorvane::fuzz;
    try {
        run(TableInput::parse(bytesOf(data, size)));
    } catch (const std::exception& e) {
        // Past opening, a DatabaseError is a finding as well: every step the
        // session takes is one an open table must allow.
        fail(std::string("unexpected exception: ") + e.what());
    }
    return 0;
}
