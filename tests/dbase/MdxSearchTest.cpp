// The search of an index for a pattern of keys: it visits, in key order,
// every entry the pattern admits and no other, and reads and checks only the
// blocks on the way to them, so that damage elsewhere goes unseen and damage
// on the way is refused as a whole reading refuses it.

#include "DatabaseErrors.h"
#include "Fixtures.h"
#include "TempDir.h"

#include "dbase/BytePattern.h"
#include "dbase/LittleEndian.h"
#include "dbase/MdxFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr uint16_t kKeyLength = 50;
constexpr std::size_t kPage = 512;
constexpr std::size_t kTagHeader = 4 * kPage;
constexpr std::size_t kItem = 4 + ((kKeyLength + 3) & ~3); // record or child number, key padded

// Keys of the classes given for their first bytes, blanks after them.
BytePattern keysOf(const std::vector<std::vector<std::string>>& forms)
{
    BytePattern keys(kKeyLength);
    for (const auto& form : forms) {
        std::vector<BytePattern::ByteClass> classes;
        for (const auto& bytes : form) {
            classes.emplace_back();
            for (char b : bytes)
                classes.back().add(static_cast<unsigned char>(b));
        }
        keys.add(classes);
    }
    return keys;
}

// Letter by letter, either case.
std::vector<std::string> eitherCase(const std::string& text)
{
    std::vector<std::string> out;
    for (char c : text)
        out.push_back(std::isalpha(static_cast<unsigned char>(c))
                          ? std::string{static_cast<char>(std::tolower(c)), static_cast<char>(std::toupper(c))}
                          : std::string(1, c));
    return out;
}

std::vector<std::string> exactly(std::string_view key)
{
    std::vector<std::string> out;
    for (char c : key)
        out.emplace_back(1, c);
    return out;
}

// Runs of equal keys, the blank key, and keys scattered among them.
std::string keyOf(uint32_t recno)
{
    const std::string number = std::to_string(recno * 7919 % 1009);
    const std::string texts[] = {"Same", "!first " + number, "~last " + number, "", "mid " + number};
    std::string key = texts[recno % 5];
    key.resize(kKeyLength, ' ');
    return key;
}

// An index of 512-byte blocks, the smallest dBase allows, holding 600 keys:
// a tree several levels deep.
class MdxSearch : public testing::Test {
protected:
    void SetUp() override
    {
        MdxFile::create(path(), "list", "DESCR", "DESCR", kKeyLength, 0x57);
        std::string index = readFile(path());
        writeLe16(index, 20, 1); // pages per block
        writeLe16(index, 22, kPage);
        writeLe16(index, kTagHeader + 14, (kPage - 12) / kItem); // keys per block
        writeFile(path(), index);
        MdxFile mdx(path(), true, MdxDurability::ProcessCrash);
        for (uint32_t r = 1; r <= 600; ++r)
            mdx.insertKey(*mdx.findTag("DESCR"), keyOf(r), r);
    }

    std::string path() const { return dir_.file("list.mdx"); }

    static MdxEntries all(const MdxFile& mdx) { return mdx.entriesInKeyOrder(*mdx.findTag("DESCR")); }

    // The records of the entries `keys` admits, in key order, by reading the
    // whole tree.
    static std::vector<uint32_t> admitted(const MdxEntries& entries, const BytePattern& keys)
    {
        std::vector<uint32_t> out;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (keys.admits(entries.key(i)))
                out.push_back(entries.records[i]);
        return out;
    }

    // The records the search visits, up to `stopAfter`.
    static std::vector<uint32_t> visited(const MdxFile& mdx, const BytePattern& keys, std::size_t stopAfter = SIZE_MAX)
    {
        std::vector<uint32_t> out;
        const bool stopped = mdx.visitEntries(*mdx.findTag("DESCR"), keys, [&](uint32_t recno, std::string_view key) {
            EXPECT_TRUE(keys.admits(key));
            out.push_back(recno);
            return out.size() == stopAfter;
        });
        EXPECT_EQ(stopped, out.size() == stopAfter);
        return out;
    }

    TempDir dir_;
};

} // namespace

TEST_F(MdxSearch, VisitsInKeyOrderTheEntriesOfThePatternAndStopsWhenAsked)
{
    MdxFile mdx(path(), false);
    const MdxEntries entries = all(mdx);
    const std::string digit = "0123456789";
    const BytePattern patterns[] = {
        keysOf({eitherCase("same")}), // 120 equal keys over several leaves
        keysOf({{}}), // the blank key
        keysOf({{"m", "i", "d", " ", "5", digit, digit}, {"!", "f", "i", "r", "s", "t", " ", "1", "0", digit}}),
        keysOf({exactly(entries.key(entries.size() - 1)), exactly(entries.key(0))}),
        keysOf({eitherCase("nessuna")}),
    };
    for (const BytePattern& keys : patterns) {
        const std::vector<uint32_t> expected = admitted(entries, keys);
        EXPECT_EQ(visited(mdx, keys), expected);
        if (expected.size() > 2) {
            EXPECT_EQ(visited(mdx, keys, 2), std::vector<uint32_t>(expected.begin(), expected.begin() + 2));
        }
    }
}

TEST_F(MdxSearch, ReadsAndChecksOnlyTheBlocksOnTheWay)
{
    const MdxEntries entries = all(MdxFile(path(), false));
    std::string index = readFile(path());
    // A leaf's slot after its last key is zero; an interior block's names
    // its last child.
    const auto leaf = [&](uint32_t p) {
        return readLe32(index, p * kPage + 8 + readLe32(index, p * kPage) * kItem) == 0;
    };
    uint32_t page = readLe32(index, kTagHeader); // the root
    while (!leaf(page))
        page = readLe32(index, page * kPage + 8); // its first child
    writeLe32(index, page * kPage, 1000); // the first leaf claims more keys than fit
    writeFile(path(), index);

    MdxFile mdx(path(), false);
    const std::string damaged = "Damaged index \"" + path() + "\": block " + std::to_string(page) + " claims 1000 keys";
    EXPECT_EQ(databaseErrorOf([&] { all(mdx); }).rfind(damaged, 0), 0u);
    const BytePattern last = keysOf({exactly(entries.key(entries.size() - 1))});
    EXPECT_EQ(visited(mdx, last), admitted(entries, last));
    EXPECT_EQ(databaseErrorOf([&] { visited(mdx, keysOf({exactly(entries.key(0))})); }).rfind(damaged, 0), 0u);
}
