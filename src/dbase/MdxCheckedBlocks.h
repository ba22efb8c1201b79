#pragma once

#include "dbase/MdxBlockFile.h"
#include "dbase/MdxBlockView.h"
#include "dbase/MdxEntries.h"
#include "dbase/MdxHeader.h"
#include "dbase/MdxNode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvane {

// The blocks of one tag's B-tree, each checked as it is read, against the
// block it was reached from, so that no change is planned on a block we could
// not trust and no walk returns what a damaged tree says:
//
//   - the block lies inside the file and is no tag header;
//   - it is reached from one place only, and by no loop;
//   - it claims no more keys than fit in it, and lies no deeper than any
//     index could reach;
//   - its keys are in order and within the range its ancestors' keys give it
//     (no key above the parent's key for it, none below the key before);
//   - a leaf holds no record number 0 and no record another leaf read holds,
//     and lies as deep as the other leaves read.
//
// A change reads only the blocks on its way down (and the siblings it leans
// on), one at a time, and keeps them decoded for changing: O(log n) reads and
// checks. Damage elsewhere is found by the next walk of the whole tree, which
// reads the file in one go and checks every block in place, copying no key.
class MdxCheckedBlocks {
public:
    MdxCheckedBlocks(const MdxBlockFile& file, const MdxHeader& header, const MdxTagInfo& tag);

    // Forgets every block: the tree now starts at `root` in a file of
    // `pagesInFile` pages, and blocks are read afresh from there.
    void restart(uint32_t root, uint32_t pagesInFile);

    MdxNode& root();
    // The block entry `i` of `parent` points at; `parent` was read here.
    MdxNode& child(const MdxNode& parent, std::size_t i);
    // A block read or added here.
    MdxNode& at(uint32_t page) { return nodes_.at(page); }
    // A block made in memory (a split's right half, a new root).
    void add(MdxNode node);
    // A block that left the tree.
    void forget(uint32_t page);

    // Reads and checks every block under the root, keeping none; the leaves'
    // entries in key order.
    MdxEntries walkWhole();

private:
    // A key that bounds a block's keys, and the block it was taken from.
    struct Bound {
        std::optional<std::string> key;
        uint32_t from = 0;
    };
    // Where a block read for a change was reached from.
    struct Reach {
        uint32_t parent = 0; // 0 for the root
        std::size_t depth = 0;
        Bound lower; // no key under the block is smaller
        Bound upper; // no key under the block is greater
    };
    // The same bounds while one block is checked, as views of keys that
    // outlive the check.
    struct Range {
        std::optional<std::string_view> lower;
        uint32_t lowerFrom = 0;
        std::optional<std::string_view> upper;
        uint32_t upperFrom = 0;
    };
    struct Walk;

    MdxNode& read(uint32_t page, const Reach& reach);
    Reach reachOfChild(const MdxNode& parent, std::size_t i) const;
    static Range rangeOf(const Reach& reach);
    std::vector<uint32_t> ancestorsOf(uint32_t parent) const;

    void walk(Walk& w, uint32_t page, const Range& range, std::size_t depth);
    static Range rangeOfChild(const MdxBlockView& parent, std::size_t i, const Range& range);

    // The checks of one block, alike for both ways of reading.
    void checkLink(uint32_t page) const;
    void checkDepth(std::size_t depth) const;
    void checkCount(uint32_t page, std::string_view block) const;
    void checkBlock(const MdxBlockView& block, const Range& range, std::size_t depth,
                    const std::vector<uint32_t>& ancestors);
    void checkKeys(const MdxBlockView& block, const Range& range) const;
    void checkLeaf(const MdxBlockView& leaf, std::size_t depth);
    void checkChildren(const MdxBlockView& block, const std::vector<uint32_t>& ancestors) const;
    void checkEachRecordOnce(const std::vector<uint32_t>& records) const;
    [[noreturn]] void recordTwice(uint32_t recno) const;
    static std::string blockName(uint32_t page);

    const MdxBlockFile& file_;
    const MdxHeader& header_;
    const MdxTagInfo& tag_;
    uint32_t root_ = 0;
    uint32_t pagesInFile_ = 0;
    std::unordered_map<uint32_t, MdxNode> nodes_; // references stay valid as it grows
    std::unordered_map<uint32_t, Reach> reached_;
    std::optional<std::size_t> leafDepth_; // of the leaves read so far
    std::unordered_set<uint32_t> records_;
};

} // namespace quorvane
