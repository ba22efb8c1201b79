// Damaged production indexes (.mdx) refused by name and left as they were,
// by a whole reading always and by a change whose way down crosses the
// damage (a change reads only that way); and changes the index cannot take,
// refused without a byte written.

#include "DatabaseErrors.h"
#include "Fixtures.h"
#include "MdxTableBytes.h"
#include "TempDir.h"

#include "dbase/MdxFile.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

using namespace quorvane;
using namespace quorvane::test;

namespace {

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
