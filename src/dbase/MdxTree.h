#pragma once

#include "dbase/BytePattern.h"
#include "dbase/MdxBlockFile.h"
#include "dbase/MdxCheckedBlocks.h"
#include "dbase/MdxEntries.h"
#include "dbase/MdxHeader.h"
#include "dbase/MdxNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The B-tree of one tag. A change reads and checks only the blocks on its way
// from the root down to a leaf, and the siblings a merge leans on (see
// MdxCheckedBlocks), so it costs O(log n) block reads whatever the size of the
// tree; reading the records in key order reads and checks the whole tree.
//
// Entries are ordered by key bytes, and among equal keys by record number,
// as dBase orders them. insert() and remove() change the blocks they read in
// memory and return the writes that make the file match, in this order:
//
//   1. blocks new to the file (the right halves of split blocks, a new root);
//   2. the one existing block that links them in (the parent that gains an
//      entry), or the tag header when the root moves;
//   3. the blocks that were split, now holding their left halves, top down;
//   4. the counters: the tag header's and then the file header's page count.
//
// A crash after step 1 leaves the old tree, untouched. A crash during steps
// 2-3 leaves entries reachable twice, which reads as damaged (keys out of
// order, a record twice, a block linked from two places). Until step 4 the
// new blocks lie past the page count, which reads as damaged too. Removals
// write the changed leaf before its parents, and a sibling taking over a
// child before the parent lets go of it, with the same effect: every prefix
// of the writes reads as the old tree, the new one, or a damaged file. The
// table code treats a damaged index like one that disagrees with the table:
// it orders the rows itself, and a writer rebuilds the index.
//
// MdxBlockFile::apply hands the writes to the kernel in this order, so the
// order holds when the process dies; with MdxDurability::PowerLoss it also
// lets each write reach the disk before the next starts, so the order holds
// across a power cut too.
//
// Blocks that drop out of the tree are not put on the free list: other
// writers' use of that list is beyond what we can check, and a block left
// unused costs only its own size until dBase next rebuilds the index.
class MdxTree {
public:
    // Reads nothing yet.
    MdxTree(const MdxBlockFile& file, const MdxHeader& header, const MdxTagInfo& tag);
    MdxTree(const MdxTree&) = delete;
    MdxTree& operator=(const MdxTree&) = delete;

    // Reads and checks the whole tree as the file holds it now (with the
    // plans made here applied), and returns its entries in key order.
    MdxEntries entriesInKeyOrder();
    std::vector<uint32_t> recordsInKeyOrder() { return entriesInKeyOrder().records; }

    // Visits, in key order, the entries whose keys `keys` admits until
    // `visit` answers true, and answers whether it did. Reads and checks only
    // the blocks on the way down to the key ranges that could hold such a
    // key: O(log n) reads for the entries of one key.
    bool visitEntries(const BytePattern& keys, const MdxEntryVisit& visit);

    // `key` is exactly the tag's key length.
    std::vector<MdxWrite> insert(std::string_view key, uint32_t recno);
    std::vector<MdxWrite> remove(std::string_view key, uint32_t recno);

private:
    // A block on the way down and the entry taken there.
    struct Step {
        uint32_t page = 0;
        std::size_t index = 0;
    };
    using Path = std::vector<Step>;
    // The keys a block's entries may hold, as its ancestors' keys bound them.
    struct KeyRange {
        std::optional<std::string_view> lowest;
        std::optional<std::string_view> highest;
    };

    void start();
    uint32_t pagesInFile() const { return header_.pagesInFile() + pagesCounted_; }

    bool visitEntries(MdxNode& node, const KeyRange& range, const BytePattern& keys, const MdxEntryVisit& visit);
    bool find(MdxNode& node, std::string_view key, uint32_t recno, Path& path);
    Path pathForInsert(std::string_view key, uint32_t recno);
    std::size_t childForInsert(MdxNode& node, std::string_view key, uint32_t recno);
    uint32_t lastRecordUnder(MdxNode& node, std::size_t child);

    MdxNode& node(uint32_t page) { return blocks_.at(page); }
    bool fits(const MdxNode& node) const;
    void write(const MdxNode& node);
    uint32_t allocate();
    MdxNode splitOff(MdxNode& full, std::string& upKey);
    void splitUpward(const Path& path);
    void setRoot(uint32_t page);
    void fixSeparators(const Path& path, std::size_t level, const std::string& newLast);
    void removeChild(const Path& path, std::size_t level);
    void repairLoneChild(const Path& path, std::size_t level);
    void leanOnLeft(const Path& path, std::size_t level);
    void leanOnRight(const Path& path, std::size_t level);
    std::vector<MdxWrite> finish();

    const MdxBlockFile& file_;
    MdxHeader header_;
    MdxTagInfo tag_;
    uint32_t root_;
    MdxCheckedBlocks blocks_; // after header_ and tag_, which it refers to

    // While planning changes.
    std::vector<MdxWrite> writes_;
    // Pages added since the tree was made: plans build on one another, each
    // to be applied before the next is made.
    uint32_t pagesAdded_ = 0;
    uint32_t pagesCounted_ = 0; // as the last plan's counter writes left them
    std::optional<uint32_t> tagHeaderCounted_; // pagesAdded_ as last written to the tag header
};

} // namespace quorvane
