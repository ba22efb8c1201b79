// The production index (.mdx): read in tag order as the independent dBase
// reader reads it; changed by us in ways that reader still accepts and can
// build on; damaged files refused by name and left as they were, by a whole
// reading always and by a change whose way down crosses the damage (a change
// reads only that way); and every crash point of a change leaving either the
// old index, the new one, or one that reads as damaged.

#include "DatabaseErrors.h"
#include "Fixtures.h"
#include "RawTable.h"
#include "TempDir.h"

#include "dbase/KeyExpression.h"
#include "dbase/MdxBlockFile.h"
#include "dbase/MdxFile.h"
#include "dbase/MdxHeader.h"
#include "dbase/MdxTree.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr uint16_t kDescrWidth = 50;
constexpr std::size_t kPage = 512;
constexpr std::size_t kTagHeader = 4 * kPage; // in every fixture and in what we create

void put16(std::string& s, std::size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& s, std::size_t at, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t get32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The first two columns of an oracle line or an expected.txt row.
std::string descrAndHost(const std::string& line)
{
    std::size_t second = line.find('|', line.find('|') + 1);
    return line.substr(0, second);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// ---- The rows of list.srv, to check the index against ---------------------

struct Row {
    bool deleted = false;
    std::string descr; // the field's bytes, blank-padded
    std::string host;
};

std::vector<Row> readRows(const std::string& path)
{
    TableLayout t = layoutOf(path);
    std::string all = readFile(path);
    std::vector<Row> rows;
    for (uint32_t i = 0; i < t.count; ++i) {
        std::string rec = all.substr(t.headerLength + i * t.recordLength, t.recordLength);
        Column d = t.columns.at("DESCR"), h = t.columns.at("HOST");
        rows.push_back({rec[0] == '*', rec.substr(d.offset, d.width), rtrim(rec.substr(h.offset, h.width))});
    }
    return rows;
}

std::string padded(const std::string& s, std::size_t width)
{
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Appends after the last record, keeps the end-of-file mark, then counts it.
uint32_t appendRow(const std::string& path, const std::string& descr, const std::string& host)
{
    TableLayout t = layoutOf(path);
    std::string rec(t.recordLength, ' ');
    Column d = t.columns.at("DESCR"), h = t.columns.at("HOST"), p = t.columns.at("PORT");
    rec.replace(d.offset, d.width, padded(descr, d.width));
    rec.replace(h.offset, h.width, padded(host, h.width));
    rec.replace(p.offset, p.width, std::string(p.width - 1, ' ') + "0");
    writeAt(path, t.headerLength + t.count * t.recordLength, rec + "\x1A");
    std::string count(4, '\0');
    put32(count, 0, t.count + 1);
    writeAt(path, 4, count);
    return t.count + 1;
}

void setDescr(const std::string& path, uint32_t recno, const std::string& descr)
{
    TableLayout t = layoutOf(path);
    Column d = t.columns.at("DESCR");
    writeAt(path, t.headerLength + (recno - 1) * t.recordLength + d.offset, padded(descr, d.width));
}

void markDeleted(const std::string& path, uint32_t recno)
{
    TableLayout t = layoutOf(path);
    writeAt(path, t.headerLength + (recno - 1) * t.recordLength, "*");
}

// ---- What the tag should hold -----------------------------------------------

// The tag's entries as we expect them: key bytes, then record number.
class Model {
public:
    explicit Model(KeyExpression expression) : expression_(std::move(expression)) {}
    std::string keyOf(const std::string& descr) const { return expression_.evaluate(descr, kDescrWidth); }
    void add(const std::string& descr, uint32_t recno) { entries_.insert({keyOf(descr), recno}); }
    void drop(const std::string& descr, uint32_t recno) { entries_.erase({keyOf(descr), recno}); }
    std::vector<uint32_t> order() const
    {
        std::vector<uint32_t> out;
        for (const auto& e : entries_)
            out.push_back(e.second);
        return out;
    }
    std::size_t size() const { return entries_.size(); }

private:
    KeyExpression expression_;
    std::set<std::pair<std::string, uint32_t>> entries_;
};

KeyExpression expressionOf(const std::string& text)
{
    auto k = KeyExpression::parse(text, {"DESCR", "HOST"});
    if (!k)
        throw std::logic_error("test expression");
    return *k;
}

// The live rows in the order of `recnos`, as "descr|host".
std::vector<std::string> liveRowsIn(const std::vector<uint32_t>& recnos, const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (uint32_t r : recnos) {
        const Row& row = rows.at(r - 1);
        if (!row.deleted)
            out.push_back(rtrim(row.descr) + "|" + row.host);
    }
    return out;
}

std::vector<std::string> oracleDump(const std::filesystem::path& dir)
{
    OracleResult dump = runOracle({"dump", dir.string()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> out;
    for (const auto& line : dump.lines)
        out.push_back(descrAndHost(line));
    return out;
}

// The file is as long as its header says, and the tag header counts the
// pages after the file header, as dBase keeps them.
void expectCountersAgree(const std::string& path)
{
    std::string index = readFile(path);
    uint32_t pages = get32(index, 32);
    EXPECT_EQ(index.size(), std::size_t(pages) * kPage);
    EXPECT_EQ(get32(index, kTagHeader + 4), pages - 4);
}

// Our reading, the oracle's check of tag against file, and the oracle's
// reading in tag order all agree.
void expectOracleAgrees(const std::filesystem::path& dir, const MdxFile& mdx, const MdxTag& tag)
{
    expectCountersAgree(mdx.path());
    std::vector<uint32_t> ours = mdx.recordsInKeyOrder(tag);
    OracleResult check = runOracle({"check", dir.string()});
    EXPECT_EQ(check.status, 0) << joined(check.lines) << check.err;
    ASSERT_FALSE(check.lines.empty());
    EXPECT_NE(check.lines.back().find("ordered=TRUE"), std::string::npos) << check.lines.back();
    EXPECT_EQ(liveRowsIn(ours, readRows((dir / "list.srv").string())), oracleDump(dir));
}

// Test names from the cases' own names.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& c)
{
    return c.param.name;
}

// ---- Reading the fixtures ---------------------------------------------------

class FixtureOrder : public testing::TestWithParam<const char*> {};

TEST_P(FixtureOrder, WalksTheTagInTheOrderTheOracleReadsIt)
{
    std::string dir = fixtureDir(GetParam()).string();
    MdxFile mdx(dir + "/list.mdx", false);
    auto tag = mdx.findTag("descr");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, "DESCR");
    EXPECT_EQ(tag->expression, "DESCR");
    EXPECT_EQ(tag->keyType, 'C');
    EXPECT_EQ(tag->keyLength, kDescrWidth);
    EXPECT_FALSE(mdx.findTag("HOST"));

    std::vector<std::string> expected;
    for (const auto& row : expectedRows(GetParam()))
        expected.push_back(descrAndHost(row));
    std::vector<Row> rows = readRows(dir + "/list.srv");
    EXPECT_EQ(liveRowsIn(mdx.recordsInKeyOrder(*tag), rows), expected);
}

// missing-column is left out: its expected.txt records the oracle failing.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureOrder,
                         testing::Values("basic", "big", "deleted", "empty", "stars", "cp1252", "narrow-pass"));

// ---- Creating ---------------------------------------------------------------

struct CreateCase {
    const char* name;
    const char* expression;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class MdxCreate : public testing::TestWithParam<CreateCase> {};

// Byte for byte the empty index the oracle made for the fixture "empty", but
// for the dates and, with an expression, what the tag says about its key.
TEST_P(MdxCreate, LaysOutAFreshIndexAsDbaseDoes)
{
    const std::string expression = GetParam().expression;
    TempDir dir;
    MdxFile::create(dir.file("list.mdx"), "list.srv", "descr", expression, kDescrWidth, 0x57);
    std::string ours = readFile(dir.file("list.mdx"));
    std::string theirs = readFile((fixtureDir("empty") / "list.mdx").string());
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t at : {1, 2, 3, 44, 45, 46})
        ours[at] = theirs[at];
    if (expression != "DESCR") {
        // A key computed by an expression rather than taken from a field.
        theirs[544 + 15] = 0x00;
        theirs[kTagHeader + 8] = 0x00;
        theirs.replace(kTagHeader + 24, expression.size(), expression);
    }
    EXPECT_EQ(ours, theirs);
    MdxFile reopened(dir.file("list.mdx"), false);
    auto tag = reopened.findTag("DESCR");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->expression, expression);
    EXPECT_TRUE(reopened.recordsInKeyOrder(*tag).empty());
}

INSTANTIATE_TEST_SUITE_P(Expressions, MdxCreate,
                         testing::Values(CreateCase{"field", "DESCR"}, CreateCase{"upper", "UPPER(DESCR)"}),
                         caseName<CreateCase>);

TEST(MdxOpen, NamesAMissingIndex)
{
    std::string path = (fixtureDir("mdx-missing") / "list.mdx").string();
    std::string error = databaseErrorOf([&] { MdxFile(path, false); });
    EXPECT_EQ(error, "Cannot open the index \"" + path + "\": No such file or directory.");
}

TEST(MdxCreateOver, NeverReplacesAnExistingIndex)
{
    TempDir dir;
    copyFixture("basic", dir.path());
    std::string before = readFile(dir.file("list.mdx"));
    std::string error =
        databaseErrorOf([&] { MdxFile::create(dir.file("list.mdx"), "list", "DESCR", "DESCR", 50, 0x57); });
    EXPECT_EQ(error.rfind("Cannot create the index \"" + dir.file("list.mdx") + "\": ", 0), 0u) << error;
    EXPECT_EQ(readFile(dir.file("list.mdx")), before);
}

// ---- Changing, checked by the oracle -----------------------------------------

// A table with an empty list.srv from the oracle and an index from us.
void createdTable(const std::filesystem::path& dir)
{
    OracleResult made = runOracle({"create", dir.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::remove(dir / "list.mdx");
    MdxFile::create((dir / "list.mdx").string(), "list.srv", "DESCR", "DESCR", kDescrWidth, 0x57);
}

// As createdTable, with the index reshaped to 512-byte blocks, the smallest
// dBase allows, so that splits come sooner and in the file's own block size.
void createdTableWithSmallBlocks(const std::filesystem::path& dir)
{
    createdTable(dir);
    std::string path = (dir / "list.mdx").string();
    std::string index = readFile(path);
    put16(index, 20, 1);
    put16(index, 22, 512);
    put16(index, kTagHeader + 14, (512 - 12) / 56);
    writeFile(path, index);
}

struct Scenario {
    const char* name;
    std::function<void(const std::filesystem::path&)> setUp;
    std::size_t appends;
};

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

// Descriptions that land first, last, in the middle, and on top of each other.
std::string descrFor(std::size_t i)
{
    uint32_t scrambled = static_cast<uint32_t>(i * 7919 % 1009);
    switch (i % 6) {
    case 0:
        return "Same";
    case 1:
        return "!first " + std::to_string(scrambled);
    case 2:
        return "~last " + std::to_string(scrambled);
    case 3:
        return "";
    case 4:
        return "mid " + std::to_string(scrambled);
    default:
        return "Conn " + std::to_string(scrambled);
    }
}

class MdxChanges : public testing::TestWithParam<Scenario> {};

TEST_P(MdxChanges, StayValidForTheOracleAndInTheOrderItReads)
{
    const Scenario& s = GetParam();
    TempDir dir;
    s.setUp(dir.path());
    const std::string table = dir.file("list.srv");
    MdxFile mdx(dir.file("list.mdx"), true);
    auto tag = mdx.findTag("DESCR");
    ASSERT_TRUE(tag);
    Model model(expressionOf("DESCR"));
    std::vector<Row> rows = readRows(table);
    for (uint32_t r = 1; r <= rows.size(); ++r)
        model.add(rows[r - 1].descr, r);
    ASSERT_EQ(mdx.recordsInKeyOrder(*tag), model.order());

    // Appends, enough for splits at every level of the smaller trees.
    for (std::size_t i = 0; i < s.appends; ++i) {
        std::string descr = descrFor(i);
        uint32_t r = appendRow(table, descr, "a" + std::to_string(i));
        mdx.insertKey(*tag, model.keyOf(descr), r);
        model.add(descr, r);
    }
    ASSERT_EQ(mdx.recordsInKeyOrder(*tag), model.order());
    expectOracleAgrees(dir.path(), mdx, *tag);

    // Description changes: the old key goes, the new one comes.
    rows = readRows(table);
    for (uint32_t r = 1; r <= rows.size(); r += 5) {
        std::string changed = "chg " + rtrim(rows[r - 1].descr);
        mdx.removeKey(*tag, model.keyOf(rows[r - 1].descr), r);
        model.drop(rows[r - 1].descr, r);
        setDescr(table, r, changed);
        mdx.insertKey(*tag, model.keyOf(changed), r);
        model.add(changed, r);
    }
    ASSERT_EQ(mdx.recordsInKeyOrder(*tag), model.order());
    expectOracleAgrees(dir.path(), mdx, *tag);

    // Deletions: a run of neighbouring keys (emptying whole blocks and
    // subtrees), then every third of the rest.
    std::vector<uint32_t> order = model.order();
    rows = readRows(table);
    std::vector<uint32_t> doomed(order.begin() + static_cast<std::ptrdiff_t>(order.size() / 5),
                                 order.begin() + static_cast<std::ptrdiff_t>(order.size() * 4 / 5));
    for (std::size_t i = order.size() * 4 / 5; i < order.size(); i += 3)
        doomed.push_back(order[i]);
    for (std::size_t i = 0; i < order.size() / 5; i += 3)
        doomed.push_back(order[i]);
    for (uint32_t r : doomed) {
        markDeleted(table, r);
        mdx.removeKey(*tag, model.keyOf(rows[r - 1].descr), r);
        model.drop(rows[r - 1].descr, r);
    }
    ASSERT_EQ(mdx.recordsInKeyOrder(*tag), model.order());
    expectOracleAgrees(dir.path(), mdx, *tag);

    // The oracle can still add to what we left, and we read what it added.
    OracleResult added = runOracle(
        {"add", dir.path().string(), "!!! first|o1|1|u|p", "mid 500 x|o2|1|u|p", "~~~ last|o3|1|u|p", "Same|o4|1|u|p"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(mdx.recordsInKeyOrder(*tag).size(), model.size() + 4);
    expectOracleAgrees(dir.path(), mdx, *tag);

    // And we build on what the oracle wrote, from the file as it now is.
    mdx.reload();
    tag = mdx.findTag("DESCR");
    ASSERT_TRUE(tag);
    for (const char* descr : {"Same", "mid 500 y", "~~~~ very last"}) {
        uint32_t r = appendRow(table, descr, std::string("b") + descr);
        mdx.insertKey(*tag, model.keyOf(descr), r);
    }
    EXPECT_EQ(mdx.recordsInKeyOrder(*tag).size(), model.size() + 7);
    expectOracleAgrees(dir.path(), mdx, *tag);
}

const Scenario kScenarios[] = {
    {"basic", [](const std::filesystem::path& d) { copyFixture("basic", d); }, 400},
    {"big", [](const std::filesystem::path& d) { copyFixture("big", d); }, 300},
    {"created", createdTable, 400},
    {"smallBlocks", createdTableWithSmallBlocks, 300},
};

INSTANTIATE_TEST_SUITE_P(Tables, MdxChanges, testing::ValuesIn(kScenarios), caseName<Scenario>);

// ---- Crash points ------------------------------------------------------------

std::string applied(std::string file, const std::vector<MdxWrite>& writes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const MdxWrite& w = writes[i];
        if (file.size() < w.offset + w.bytes.size())
            file.resize(w.offset + w.bytes.size(), '\0');
        file.replace(w.offset, w.bytes.size(), w.bytes);
    }
    return file;
}

struct Operation {
    bool insert;
    std::string key;
    uint32_t recno;
};

struct Workload {
    const char* name;
    std::function<std::vector<Operation>()> operations;
};

void PrintTo(const Workload& c, std::ostream* os) { *os << c.name; }

std::string keyFor(const std::string& text) { return padded(text, kDescrWidth); }

// Scrambled inserts with runs of equal keys, then scrambled removals of all.
std::vector<Operation> scrambledInsertsThenRemovals()
{
    std::vector<Operation> ops;
    const uint32_t n = 420;
    for (uint32_t i = 0; i < n; ++i)
        ops.push_back({true, keyFor(i % 5 == 0 ? "dup" : "k" + std::to_string(i * 7919 % 1013)), i + 1});
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t r = i * 211 % n; // 211 is prime to 420: every record once
        ops.push_back({false, ops[r].key, ops[r].recno});
    }
    return ops;
}

// Rising keys leave the last interior block full and its left neighbour
// half full; emptying all but one leaf under that neighbour makes it borrow
// from the full one. Falling keys do the same on the other side. The rest
// then goes in scrambled order, down to an empty tree.
std::vector<Operation> besideAFullBlock(bool rising)
{
    // With 18 entries per block: the root splits at 19 leaves, 10 to the
    // left and 9 to the right, and the growing side is full again (18
    // children) after 8 or 9 more leaf splits; the other side holds 90 keys.
    const uint32_t n = rising ? 257 : 273;
    const uint32_t emptied = 90;
    auto keyOf = [&](uint32_t i) {
        char text[16];
        std::snprintf(text, sizeof text, "%05u", rising ? i : 99999 - i);
        return keyFor(text);
    };
    std::vector<Operation> ops;
    for (uint32_t i = 0; i < n; ++i)
        ops.push_back({true, keyOf(i), i + 1});
    for (uint32_t i = 1; i < emptied; ++i)
        ops.push_back({false, keyOf(i), i + 1});
    std::vector<uint32_t> rest = {0};
    for (uint32_t i = emptied; i < n; ++i)
        rest.push_back(i);
    for (std::size_t k = 0; k < rest.size(); ++k) {
        uint32_t i = rest[k * 101 % rest.size()]; // 101 is prime to both sizes: each once
        ops.push_back({false, keyOf(i), i + 1});
    }
    return ops;
}

const Workload kWorkloads[] = {
    {"scrambled", scrambledInsertsThenRemovals},
    {"risingKeys", [] { return besideAFullBlock(true); }},
    {"fallingKeys", [] { return besideAFullBlock(false); }},
};

class MdxCrashPoints : public testing::TestWithParam<Workload> {};

// Entries as the tag should hold them after each operation: key bytes, then
// record number, which is the order the tag keeps.
std::vector<uint32_t> recordsOf(const std::set<std::pair<std::string, uint32_t>>& entries)
{
    std::vector<uint32_t> out;
    for (const auto& e : entries)
        out.push_back(e.second);
    return out;
}

TEST_P(MdxCrashPoints, EveryPrefixOfAChangeReadsAsBeforeAfterOrDamaged)
{
    TempDir dir;
    const std::string path = dir.file("list.mdx");
    const std::string scratch = dir.file("crashed.mdx");
    MdxFile::create(path, "list", "DESCR", "DESCR", kDescrWidth, 0x57);
    std::set<std::pair<std::string, uint32_t>> entries;
    std::size_t prefixesTried = 0, prefixesDamaged = 0;
    for (const Operation& op : GetParam().operations()) {
        MdxBlockFile file(path, true);
        MdxHeader header = MdxHeader::read(file);
        MdxTree tree(file, header, header.tags().at(0));
        std::vector<uint32_t> before = recordsOf(entries);
        ASSERT_EQ(tree.recordsInKeyOrder(), before);
        // The plan reads only the blocks on its path; the whole reading
        // before it does not carry over.
        std::vector<MdxWrite> writes = op.insert ? tree.insert(op.key, op.recno) : tree.remove(op.key, op.recno);
        if (op.insert)
            entries.insert({op.key, op.recno});
        else
            entries.erase({op.key, op.recno});
        std::vector<uint32_t> after = recordsOf(entries);
        std::string original = readFile(path);
        for (std::size_t k = 1; k < writes.size(); ++k) {
            writeFile(scratch, applied(original, writes, k));
            std::vector<uint32_t> seen;
            std::string error = databaseErrorOf([&] {
                MdxFile crashed(scratch, false);
                seen = crashed.recordsInKeyOrder(*crashed.findTag("DESCR"));
            });
            ++prefixesTried;
            if (!error.empty()) {
                ++prefixesDamaged;
                EXPECT_EQ(error.rfind("Damaged index \"" + scratch + "\": ", 0), 0u) << error;
            } else {
                EXPECT_TRUE(seen == before || seen == after) << "after " << k << " of " << writes.size();
            }
        }
        file.apply(writes);
        MdxFile reread(path, false);
        ASSERT_EQ(reread.recordsInKeyOrder(*reread.findTag("DESCR")), after);
    }
    // The workload did reach splits and merges: some crash points fell
    // between writes that had to be detected.
    EXPECT_GT(prefixesDamaged, 0u);
    EXPECT_GT(prefixesTried, prefixesDamaged);
}

INSTANTIATE_TEST_SUITE_P(Workloads, MdxCrashPoints, testing::ValuesIn(kWorkloads), caseName<Workload>);

// A tree may plan change after change, each applied before the next: every
// plan starts again from the file, as MdxFile's one-tree-per-change does.
TEST(MdxTreePlans, OneTreeServesChangeAfterChange)
{
    TempDir dir;
    const std::string path = dir.file("list.mdx");
    MdxFile::create(path, "list", "DESCR", "DESCR", kDescrWidth, 0x57);
    MdxBlockFile file(path, true);
    MdxHeader header = MdxHeader::read(file);
    MdxTree tree(file, header, header.tags().at(0));
    std::set<std::pair<std::string, uint32_t>> entries;
    for (const Operation& op : besideAFullBlock(true)) {
        file.apply(op.insert ? tree.insert(op.key, op.recno) : tree.remove(op.key, op.recno));
        if (op.insert)
            entries.insert({op.key, op.recno});
        else
            entries.erase({op.key, op.recno});
        if (entries.size() % 50 == 0) {
            MdxFile reread(path, false);
            ASSERT_EQ(reread.recordsInKeyOrder(*reread.findTag("DESCR")), recordsOf(entries));
        }
    }
    expectCountersAgree(path);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(tree.recordsInKeyOrder().empty());
}

// Not waiting for the disk changes when a change's writes land, never what
// they are: both kinds of durability leave the same bytes.
TEST(MdxDurabilityKinds, LeaveTheSameFile)
{
    std::vector<Operation> ops = scrambledInsertsThenRemovals();
    ops.resize(ops.size() * 3 / 4); // all the inserts, half the removals
    std::set<std::pair<std::string, uint32_t>> entries;
    for (const Operation& op : ops) {
        if (op.insert)
            entries.insert({op.key, op.recno});
        else
            entries.erase({op.key, op.recno});
    }
    std::vector<std::string> files;
    for (MdxDurability durability : {MdxDurability::PowerLoss, MdxDurability::ProcessCrash}) {
        TempDir dir;
        const std::string path = dir.file("list.mdx");
        MdxFile::create(path, "list", "DESCR", "DESCR", kDescrWidth, 0x57);
        MdxFile mdx(path, true, durability);
        MdxTag tag = *mdx.findTag("DESCR");
        for (const Operation& op : ops) {
            if (op.insert)
                mdx.insertKey(tag, op.key, op.recno);
            else
                mdx.removeKey(tag, op.key, op.recno);
        }
        mdx.sync();
        EXPECT_EQ(mdx.recordsInKeyOrder(tag), recordsOf(entries));
        files.push_back(readFile(path));
    }
    EXPECT_EQ(files[0], files[1]);
}

// ---- Damaged files -------------------------------------------------------------

struct DamageCase {
    const char* name;
    const char* fixture;
    std::function<void(std::string& index)> damage;
    const char* messagePart;
    // An insert reads only the blocks on its way down: it refuses damage
    // there, and leaves damage elsewhere for the next whole reading.
    const char* insertedKey = "New";
    bool insertSeesIt = true;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Where things are in the fixtures (pages of 512 bytes): both have their tag
// header at page 4; basic's root is a leaf at page 8; big's root is at page
// 46, its first child at page 10, and that child's children are leaves, the
// first at page 8. Every big key begins "Conn ": "Conn 0" goes down the
// first child of each block, "New" down the last.
constexpr std::size_t kBasicRoot = 8 * kPage;
constexpr std::size_t kBigRoot = 46 * kPage;
constexpr std::size_t kBigChild = 10 * kPage;
constexpr std::size_t kBigFirstLeaf = 8 * kPage;
constexpr std::size_t kBigSecondChild = 168 * kPage;
constexpr std::size_t kBigFirstChildsLastLeaf = 150 * kPage; // its keys end with the root's first key
constexpr std::size_t kFirstEntry = 8;
constexpr std::size_t kItem = 56;

const DamageCase kDamageCases[] = {
    {"truncatedInTree", "basic", [](std::string& x) { x.resize(3000); }, "cut short"},
    {"truncatedInHeader", "basic", [](std::string& x) { x.resize(1000); }, "cut short"},
    {"truncatedBig", "big", [](std::string& x) { x.resize(x.size() / 2); }, "cut short"},
    {"zeroBlockSize", "basic", [](std::string& x) { put32(x, 20, 0); }, "block size is zero"},
    {"blockSizeDisagrees", "basic", [](std::string& x) { put16(x, 22, 4096); }, "block size"},
    {"tagHeaderOutside", "basic", [](std::string& x) { put32(x, 544, 9999); }, "lies outside the file"},
    {"keyLongerThanBlock", "basic", [](std::string& x) { put16(x, kTagHeader + 12, 2000); }, "does not fit a block"},
    {"tooManyKeysPerBlock", "basic", [](std::string& x) { put16(x, kTagHeader + 14, 400); }, "keys per block"},
    {"rootOutside", "basic", [](std::string& x) { put32(x, kTagHeader, 4096); }, "lies outside the file"},
    {"rootIsTagHeader", "basic", [](std::string& x) { put32(x, kTagHeader, 4); }, "tag header"},
    {"childOutside", "big", [](std::string& x) { put32(x, kBigRoot + kFirstEntry, 60000); }, "lies outside the file"},
    {"childLoopsToRoot", "big", [](std::string& x) { put32(x, kBigChild + kFirstEntry, 46); }, "loop", "Conn 0"},
    {"childLoopsToRootAwayFromInsert", "big", [](std::string& x) { put32(x, kBigChild + kFirstEntry, 46); }, "loop",
     "New", false},
    {"childLoopsToItself", "big", [](std::string& x) { put32(x, kBigRoot + kFirstEntry, 46); }, "loop"},
    {"childLinkedTwice", "big",
     [](std::string& x) { put32(x, kBigRoot + kFirstEntry + kItem, get32(x, kBigRoot + kFirstEntry)); },
     "linked from two places"},
    {"leavesAtTwoDepths", "big",
     [](std::string& x) { put32(x, kBigRoot + kFirstEntry, get32(x, kBigChild + kFirstEntry)); }, "different depths",
     "Conn 0", false},
    {"leafOutOfOrder", "big", // its second key, "Conn 10006", now comes before the first
     [](std::string& x) { x.replace(kBigFirstLeaf + kFirstEntry + kItem + 4, 6, "Conn 0"); }, "out of order", "Conn 0"},
    {"leafOutOfOrderAwayFromInsert", "big",
     [](std::string& x) { x.replace(kBigFirstLeaf + kFirstEntry + kItem + 4, 6, "Conn 0"); }, "out of order", "New",
     false},
    {"emptyLeafLinkedFromTwoBlocks", "big", // an empty leaf has no keys to disagree with either parent
     [](std::string& x) {
         put32(x, kBigFirstLeaf, 0);
         put32(x, kBigFirstLeaf + kFirstEntry, 0);
         put32(x, kBigSecondChild + kFirstEntry, 8);
     },
     "block 8 is linked from two places", "Conn 0", false},
    // The root's first key leads down both sides of it: an insert of that key
    // reaches the emptied leaf from both parents.
    {"emptyLeafLinkedFromNeighbours", "big",
     [](std::string& x) {
         put32(x, kBigFirstChildsLastLeaf, 0);
         put32(x, kBigFirstChildsLastLeaf + kFirstEntry, 0);
         put32(x, kBigSecondChild + kFirstEntry, 150);
     },
     "block 150 is linked from two places", "Conn 1847"},
    {"leafAboveItsParentsKey", "big", // its last key, "Conn 1068", is the parent's key for it
     [](std::string& x) { x.replace(kBigFirstLeaf + kFirstEntry + 13 * kItem + 4, 6, "Conn 2"); },
     "disagree with block 10", "Conn 0"},
    {"blockClaimsTooManyKeys", "basic", [](std::string& x) { put32(x, kBasicRoot, 1000); }, "more than fit"},
    {"keysOutOfOrder", "basic", [](std::string& x) { x.replace(kBasicRoot + kFirstEntry + 4, 3, "Zzz"); },
     "out of order"},
    {"recordTwice", "basic", [](std::string& x) { put32(x, kBasicRoot + kFirstEntry + kItem, 6); }, "twice"},
    {"recordTwiceFarAboveTheRest", "basic", // too far above the others to be counted off in a bitmap
     [](std::string& x) {
         put32(x, kBasicRoot + kFirstEntry, 4000000000u);
         put32(x, kBasicRoot + kFirstEntry + kItem, 4000000000u);
     },
     "record 4000000000 appears twice"},
};

class DamagedIndex : public testing::TestWithParam<DamageCase> {};

void expectDamaged(const std::string& error, const std::string& path, const DamageCase& c)
{
    EXPECT_EQ(error.rfind("Damaged index \"" + path + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    EXPECT_EQ(error.back(), '.') << error;
}

TEST_P(DamagedIndex, IsRefusedByNameAndLeftUntouched)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    copyFixture(c.fixture, dir.path());
    const std::string path = dir.file("list.mdx");
    std::string index = readFile(path);
    c.damage(index);
    writeFile(path, index);

    MdxTag descr{"DESCR", "DESCR", 'C', kDescrWidth, 4};
    auto reading = [&] { return databaseErrorOf([&] { MdxFile(path, false).recordsInKeyOrder(descr); }); };
    expectDamaged(reading(), path, c);
    std::string writing = databaseErrorOf([&] { MdxFile(path, true).insertKey(descr, keyFor(c.insertedKey), 99); });
    if (c.insertSeesIt) {
        expectDamaged(writing, path, c);
        EXPECT_EQ(readFile(path), index);
    } else {
        EXPECT_EQ(writing, "");
        expectDamaged(reading(), path, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedIndex, testing::ValuesIn(kDamageCases), caseName<DamageCase>);

// ---- Changes that are refused ----------------------------------------------------

struct RefusedCase {
    const char* name;
    std::function<void(std::string& index)> prepare;
    bool writable;
    std::function<void(MdxFile&, const MdxTag&)> change;
    const char* messagePart;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefusedCases[] = {
    {"removingAMissingEntry", [](std::string&) {}, true,
     [](MdxFile& m, const MdxTag& t) { m.removeKey(t, keyFor("Sede"), 2); }, "record 2 is missing from tag DESCR"},
    {"insertingAnEntryTwice", [](std::string&) {}, true,
     [](MdxFile& m, const MdxTag& t) { m.insertKey(t, keyFor("Sede"), 1); }, "record 1 is already in tag DESCR"},
    {"changingAReadOnlyIndex", [](std::string&) {}, false,
     [](MdxFile& m, const MdxTag& t) { m.insertKey(t, keyFor("Zeta"), 7); }, "open for reading only"},
    {"changingADescendingTag", [](std::string& x) { x[kTagHeader + 8] |= 0x08; }, true,
     [](MdxFile& m, const MdxTag& t) { m.insertKey(t, keyFor("Zeta"), 7); }, "it is descending"},
    {"changingAUniqueTag", [](std::string& x) { x[kTagHeader + 23] = 1; }, true,
     [](MdxFile& m, const MdxTag& t) { m.removeKey(t, keyFor("Sede"), 1); }, "it keeps unique keys"},
};

class RefusedChange : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedChange, FailsWithoutWriting)
{
    const RefusedCase& c = GetParam();
    TempDir dir;
    copyFixture("basic", dir.path());
    const std::string path = dir.file("list.mdx");
    std::string index = readFile(path);
    c.prepare(index);
    writeFile(path, index);

    MdxFile mdx(path, c.writable);
    auto tag = mdx.findTag("DESCR");
    ASSERT_TRUE(tag);
    std::string error = databaseErrorOf([&] { c.change(mdx, *tag); });
    EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    EXPECT_EQ(readFile(path), index);
    EXPECT_EQ(mdx.recordsInKeyOrder(*tag).size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedChange, testing::ValuesIn(kRefusedCases), caseName<RefusedCase>);

} // namespace
