#include "dbase/MdxCheckedBlocks.h"

#include "dbase/MdxBytes.h"

#include <algorithm>

namespace quorvane {
namespace {

// With at least two children per interior block, 32 levels hold more keys
// than any table has records; a deeper tree is a damaged one.
constexpr std::size_t kMaxDepth = 32;

} // namespace

// What a walk of the whole tree carries down: the file as read, the blocks
// met so far, the way down to the block at hand, and the records found.
struct MdxCheckedBlocks::Walk {
    std::string bytes;
    std::vector<bool> seen; // by page
    std::vector<uint32_t> path;
    MdxEntries entries;
};

MdxCheckedBlocks::MdxCheckedBlocks(const MdxBlockFile& file, const MdxHeader& header, const MdxTagInfo& tag)
    : file_(file), header_(header), tag_(tag), root_(tag.root), pagesInFile_(header.pagesInFile())
{
}

void MdxCheckedBlocks::restart(uint32_t root, uint32_t pagesInFile)
{
    root_ = root;
    pagesInFile_ = pagesInFile;
    nodes_.clear();
    reached_.clear();
    leafDepth_.reset();
    records_.clear();
}

// ---- Reading for a change -----------------------------------------------------

MdxNode& MdxCheckedBlocks::root()
{
    if (auto it = nodes_.find(root_); it != nodes_.end())
        return it->second;
    checkLink(root_);
    return read(root_, Reach{});
}

MdxNode& MdxCheckedBlocks::child(const MdxNode& parent, std::size_t i)
{
    uint32_t page = parent.entries().at(i).pointer;
    if (auto it = nodes_.find(page); it != nodes_.end()) {
        // checkChildren already refused loops and a page twice in one block;
        // a block made here (not read) was reached from nowhere yet.
        auto reached = reached_.find(page);
        if (reached != reached_.end() && reached->second.parent != parent.page())
            file_.damaged(blockName(page) + " is linked from two places");
        return it->second;
    }
    Reach reach = reachOfChild(parent, i);
    checkDepth(reach.depth);
    return read(page, reach);
}

void MdxCheckedBlocks::add(MdxNode node)
{
    uint32_t page = node.page();
    nodes_.insert_or_assign(page, std::move(node));
}

void MdxCheckedBlocks::forget(uint32_t page)
{
    nodes_.erase(page);
    reached_.erase(page);
}

MdxNode& MdxCheckedBlocks::read(uint32_t page, const Reach& reach)
{
    std::string block = file_.read(uint64_t(page) * MdxHeader::kPageBytes, tag_.shape.blockBytes);
    checkCount(page, block);
    MdxBlockView view(page, block, tag_.shape);
    std::vector<uint32_t> ancestors = ancestorsOf(reach.parent);
    ancestors.push_back(page);
    checkBlock(view, rangeOf(reach), reach.depth, ancestors);
    if (view.leaf())
        for (std::size_t i = 0; i < view.keyCount(); ++i)
            if (!records_.insert(view.pointer(i)).second)
                recordTwice(view.pointer(i));
    reached_.insert_or_assign(page, reach);
    return nodes_.insert_or_assign(page, MdxNode::decode(page, block, tag_.shape)).first->second;
}

MdxCheckedBlocks::Reach MdxCheckedBlocks::reachOfChild(const MdxNode& parent, std::size_t i) const
{
    const Reach& above = reached_.at(parent.page());
    const auto& e = parent.entries();
    Reach reach;
    reach.parent = parent.page();
    reach.depth = above.depth + 1;
    reach.lower = i > 0 ? Bound{e[i - 1].key, parent.page()} : above.lower;
    reach.upper = i < parent.keyCount() ? Bound{e[i].key, parent.page()} : above.upper;
    return reach;
}

MdxCheckedBlocks::Range MdxCheckedBlocks::rangeOf(const Reach& reach)
{
    Range r;
    if (reach.lower.key)
        r.lower = *reach.lower.key;
    r.lowerFrom = reach.lower.from;
    if (reach.upper.key)
        r.upper = *reach.upper.key;
    r.upperFrom = reach.upper.from;
    return r;
}

// The root first.
std::vector<uint32_t> MdxCheckedBlocks::ancestorsOf(uint32_t parent) const
{
    std::vector<uint32_t> out;
    for (uint32_t at = parent; at != 0; at = reached_.at(at).parent)
        out.push_back(at);
    std::reverse(out.begin(), out.end());
    return out;
}

// ---- Walking the whole tree ---------------------------------------------------------

MdxEntries MdxCheckedBlocks::walkWhole()
{
    checkLink(root_);
    Walk w;
    // One read of every page the header counts (no more than the file holds,
    // as reading the header checked) instead of one per block.
    w.bytes = file_.read(0, std::size_t(pagesInFile_) * MdxHeader::kPageBytes);
    w.seen.assign(pagesInFile_, false);
    leafDepth_.reset();
    w.entries.keyLength = tag_.shape.keyLength;
    walk(w, root_, Range{}, 0);
    checkEachRecordOnce(w.entries.records);
    return std::move(w.entries);
}

// Record numbers of a sound tag run from 1 to about its entry count: a bit
// for each is cheaper than sorting them. Numbers far above that (a damaged
// leaf, or a table with many deleted records) are sorted instead, so that no
// number can make the bitmap large.
void MdxCheckedBlocks::checkEachRecordOnce(const std::vector<uint32_t>& records) const
{
    uint32_t highest = records.empty() ? 0 : *std::max_element(records.begin(), records.end());
    if (highest <= 16 * records.size() + 4096) {
        std::vector<bool> seen(std::size_t(highest) + 1, false);
        for (uint32_t r : records) {
            if (seen[r])
                recordTwice(r);
            seen[r] = true;
        }
        return;
    }
    std::vector<uint32_t> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    if (auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        recordTwice(*twice);
}

// `page` passed checkLink, as every child its parent names does.
void MdxCheckedBlocks::walk(Walk& w, uint32_t page, const Range& range, std::size_t depth)
{
    if (w.seen[page]) // loops were refused with the parent's children
        file_.damaged(blockName(page) + " is linked from two places");
    w.seen[page] = true;
    std::string_view block =
        std::string_view(w.bytes).substr(std::size_t(page) * MdxHeader::kPageBytes, tag_.shape.blockBytes);
    checkCount(page, block);
    MdxBlockView view(page, block, tag_.shape);
    w.path.push_back(page);
    checkBlock(view, range, depth, w.path);
    if (view.leaf()) {
        for (std::size_t i = 0; i < view.keyCount(); ++i) {
            w.entries.records.push_back(view.pointer(i));
            w.entries.keys += view.key(i);
        }
    } else {
        checkDepth(depth + 1);
        for (std::size_t i = 0; i < view.entryCount(); ++i)
            walk(w, view.pointer(i), rangeOfChild(view, i, range), depth + 1);
    }
    w.path.pop_back();
}

MdxCheckedBlocks::Range MdxCheckedBlocks::rangeOfChild(const MdxBlockView& parent, std::size_t i, const Range& range)
{
    Range r = range;
    if (i > 0) {
        r.lower = parent.key(i - 1);
        r.lowerFrom = parent.page();
    }
    if (i < parent.keyCount()) {
        r.upper = parent.key(i);
        r.upperFrom = parent.page();
    }
    return r;
}

// ---- Checking ---------------------------------------------------------------

void MdxCheckedBlocks::checkLink(uint32_t page) const
{
    if (page < MdxHeader::kHeaderPages || uint64_t(page) + header_.blockPages() > pagesInFile_)
        file_.damaged(blockName(page) + " lies outside the file");
    if (header_.tagAt(page))
        file_.damaged(blockName(page) + " is a tag header, not part of a tree");
}

void MdxCheckedBlocks::checkDepth(std::size_t depth) const
{
    if (depth > kMaxDepth)
        file_.damaged("tag " + tag_.tag.name + " is deeper than any index could be");
}

void MdxCheckedBlocks::checkCount(uint32_t page, std::string_view block) const
{
    uint32_t count = MdxNode::storedKeyCount(block);
    if (count > MdxNode::capacity(tag_.shape))
        file_.damaged(blockName(page) + " claims " + std::to_string(count) + " keys, more than fit in it");
}

// `ancestors` runs from the root down to the block itself.
void MdxCheckedBlocks::checkBlock(const MdxBlockView& block, const Range& range, std::size_t depth,
                                  const std::vector<uint32_t>& ancestors)
{
    checkKeys(block, range);
    if (block.leaf())
        checkLeaf(block, depth);
    else
        checkChildren(block, ancestors);
}

// Searches rely on the keys of a block being in order, and on every key under
// a child lying between the parent's key before it and its own.
void MdxCheckedBlocks::checkKeys(const MdxBlockView& block, const Range& range) const
{
    for (std::size_t i = 0; i < block.keyCount(); ++i) {
        std::string_view key = block.key(i);
        if (i > 0 && mdx::compareKeys(key, block.key(i - 1)) < 0)
            file_.damaged("its keys are out of order in " + blockName(block.page()));
        bool below = range.lower && mdx::compareKeys(key, *range.lower) < 0;
        bool above = range.upper && mdx::compareKeys(key, *range.upper) > 0;
        if (below || above)
            file_.damaged("the keys in " + blockName(block.page()) + " disagree with " +
                          blockName(below ? range.lowerFrom : range.upperFrom));
    }
}

void MdxCheckedBlocks::checkLeaf(const MdxBlockView& leaf, std::size_t depth)
{
    if (!leafDepth_)
        leafDepth_ = depth;
    if (*leafDepth_ != depth)
        file_.damaged("the leaves of tag " + tag_.tag.name + " lie at different depths");
    for (std::size_t i = 0; i < leaf.keyCount(); ++i)
        if (leaf.pointer(i) == 0)
            file_.damaged(blockName(leaf.page()) + " holds record number 0");
}

// Every child an interior block names is checked as soon as the block is
// read, read or not: a bad link is refused whichever way a change goes.
void MdxCheckedBlocks::checkChildren(const MdxBlockView& block, const std::vector<uint32_t>& ancestors) const
{
    for (std::size_t i = 0; i < block.entryCount(); ++i) {
        uint32_t page = block.pointer(i);
        checkLink(page);
        if (std::find(ancestors.begin(), ancestors.end(), page) != ancestors.end())
            file_.damaged("its blocks form a loop at " + blockName(page));
        for (std::size_t j = 0; j < i; ++j)
            if (block.pointer(j) == page)
                file_.damaged(blockName(page) + " is linked from two places");
    }
}

void MdxCheckedBlocks::recordTwice(uint32_t recno) const
{
    file_.damaged("record " + std::to_string(recno) + " appears twice in tag " + tag_.tag.name);
}

std::string MdxCheckedBlocks::blockName(uint32_t page) { return "block " + std::to_string(page); }

} // namespace quorvane
