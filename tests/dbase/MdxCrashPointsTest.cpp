// Every crash point of a change to the production index (.mdx) leaves
// either the old index, the new one, or one that reads as damaged; a change
// is planned from the file as it is, and both kinds of durability write the
// same bytes.

#include "DatabaseErrors.h"
#include "Fixtures.h"
#include "MdxTableBytes.h"
#include "TempDir.h"

#include "dbase/MdxBlockFile.h"
#include "dbase/MdxFile.h"
#include "dbase/MdxHeader.h"
#include "dbase/MdxTree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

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

} // namespace
