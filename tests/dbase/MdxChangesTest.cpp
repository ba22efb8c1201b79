// Changes to the production index (.mdx) made in ways the independent dBase
// reader still accepts, reads in the order we keep, and can build on; and we
// build on what it wrote in its turn.

#include "Fixtures.h"
#include "MdxTableBytes.h"
#include "RawTable.h"
#include "TempDir.h"

#include "dbase/KeyExpression.h"
#include "dbase/MdxFile.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// ---- list.srv changed behind the index's back ------------------------------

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

std::vector<std::string> oracleDump(const std::filesystem::path& dir)
{
    OracleResult dump = runOracle({"dump", dir.string()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> out;
    for (const auto& line : dump.lines)
        out.push_back(descrAndHost(line));
    return out;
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

} // namespace
