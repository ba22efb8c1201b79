#include "dbase/MdxTree.h"

#include "dbase/MdxBytes.h"

#include <algorithm>

namespace quorvane {
namespace {

bool entryAfter(const MdxNode::Entry& e, std::string_view key, uint32_t recno)
{
    int c = mdx::compareKeys(e.key, key);
    return c > 0 || (c == 0 && e.pointer > recno);
}

} // namespace

MdxTree::MdxTree(const MdxBlockFile& file, const MdxHeader& header, const MdxTagInfo& tag)
    : file_(file), header_(header), tag_(tag), root_(tag.root), blocks_(file_, header_, tag_)
{
}

// Each plan, and each whole reading, starts from the file as it is now: the
// plans before it have been applied, and what was read for them may be stale.
void MdxTree::start() { blocks_.restart(root_, pagesInFile()); }

// ---- Reading ----------------------------------------------------------------

MdxEntries MdxTree::entriesInKeyOrder()
{
    start();
    return blocks_.walkWhole();
}

// ---- Searching ------------------------------------------------------------

bool MdxTree::visitEntries(const BytePattern& keys, const MdxEntryVisit& visit)
{
    start();
    return visitEntries(blocks_.root(), KeyRange{}, keys, visit);
}

// A child is read only when some key of the pattern lies in its range: from
// the key before it (equal keys may spread over several children) to its
// own. Reading checks that the child's keys keep to that range, so nothing
// the pattern admits is left in a child passed over.
bool MdxTree::visitEntries(MdxNode& n, const KeyRange& range, const BytePattern& keys, const MdxEntryVisit& visit)
{
    const auto& e = n.entries();
    if (n.leaf()) {
        for (const MdxNode::Entry& entry : e)
            if (keys.admits(entry.key) && visit(entry.pointer, entry.key))
                return true;
        return false;
    }
    for (std::size_t i = 0; i < e.size(); ++i) {
        KeyRange child = range;
        if (i > 0)
            child.lowest = e[i - 1].key;
        if (i < n.keyCount())
            child.highest = e[i].key;
        const std::optional<std::string> first = child.lowest ? keys.leastFrom(*child.lowest) : keys.least();
        if (!first)
            return false;
        if (child.highest && mdx::compareKeys(*first, *child.highest) > 0)
            continue;
        if (visitEntries(blocks_.child(n, i), child, keys, visit))
            return true;
    }
    return false;
}

// Equal keys may spread over several children, so every child whose range
// could hold the key is tried.
bool MdxTree::find(MdxNode& n, std::string_view key, uint32_t recno, Path& path)
{
    const auto& e = n.entries();
    if (n.leaf()) {
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].pointer == recno && mdx::compareKeys(e[i].key, key) == 0) {
                path.push_back({n.page(), i});
                return true;
            }
        return false;
    }
    for (std::size_t i = 0; i < e.size(); ++i) {
        bool fromBelow = i == 0 || mdx::compareKeys(e[i - 1].key, key) <= 0;
        bool fromAbove = i == n.keyCount() || mdx::compareKeys(key, e[i].key) <= 0;
        if (!fromBelow || !fromAbove)
            continue;
        path.push_back({n.page(), i});
        if (find(blocks_.child(n, i), key, recno, path))
            return true;
        path.pop_back();
    }
    return false;
}

MdxTree::Path MdxTree::pathForInsert(std::string_view key, uint32_t recno)
{
    Path path;
    MdxNode* n = &blocks_.root();
    while (!n->leaf()) {
        std::size_t child = childForInsert(*n, key, recno);
        path.push_back({n->page(), child});
        n = &blocks_.child(*n, child);
    }
    const auto& e = n->entries();
    auto at = std::find_if(e.begin(), e.end(), [&](const auto& x) { return entryAfter(x, key, recno); });
    path.push_back({n->page(), static_cast<std::size_t>(at - e.begin())});
    return path;
}

// The first child whose largest entry comes after (key, recno). Interior keys
// carry no record number, so on a tie the child's last record decides.
std::size_t MdxTree::childForInsert(MdxNode& node, std::string_view key, uint32_t recno)
{
    const auto& e = node.entries();
    for (std::size_t i = 0; i < node.keyCount(); ++i) {
        int c = mdx::compareKeys(e[i].key, key);
        if (c > 0 || (c == 0 && lastRecordUnder(node, i) > recno))
            return i;
    }
    return node.keyCount();
}

uint32_t MdxTree::lastRecordUnder(MdxNode& node, std::size_t child)
{
    MdxNode* n = &blocks_.child(node, child);
    while (!n->leaf())
        n = &blocks_.child(*n, n->entries().size() - 1);
    return n->entries().empty() ? 0 : n->entries().back().pointer;
}

// ---- Changing -------------------------------------------------------------

std::vector<MdxWrite> MdxTree::insert(std::string_view key, uint32_t recno)
{
    start();
    Path found;
    if (find(blocks_.root(), key, recno, found))
        file_.damaged("record " + std::to_string(recno) + " is already in tag " + tag_.tag.name);
    Path path = pathForInsert(key, recno);
    MdxNode& leaf = node(path.back().page);
    leaf.entries().insert(leaf.entries().begin() + static_cast<std::ptrdiff_t>(path.back().index),
                          {recno, std::string(key)});
    if (fits(leaf))
        write(leaf);
    else
        splitUpward(path);
    return finish();
}

std::vector<MdxWrite> MdxTree::remove(std::string_view key, uint32_t recno)
{
    start();
    Path path;
    if (!find(blocks_.root(), key, recno, path))
        file_.damaged("record " + std::to_string(recno) + " is missing from tag " + tag_.tag.name);
    std::size_t level = path.size() - 1;
    MdxNode& leaf = node(path[level].page);
    auto& e = leaf.entries();
    bool wasLast = path[level].index + 1 == e.size();
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(path[level].index));
    if (e.empty() && level > 0) {
        // An empty leaf is dropped rather than kept: nothing is written to
        // it, its parent simply stops pointing at it.
        blocks_.forget(path[level].page);
        removeChild(path, level - 1);
    } else {
        write(leaf);
        if (wasLast && !e.empty())
            fixSeparators(path, level, e.back().key);
    }
    return finish();
}

// A block holds at most the tag's "keys per block" entries, and in an
// interior block the last child counts as one: dBase readers misread an
// interior block holding that many keys plus its last child, and split
// theirs one key earlier than their leaves.
bool MdxTree::fits(const MdxNode& n) const { return n.entries().size() <= tag_.maxKeys; }

void MdxTree::write(const MdxNode& n)
{
    writes_.push_back({uint64_t(n.page()) * MdxHeader::kPageBytes, n.encode(tag_.shape)});
}

// New blocks go after the last page the header counts, in the file's own
// block size.
uint32_t MdxTree::allocate()
{
    uint32_t page = header_.pagesInFile() + pagesAdded_;
    pagesAdded_ += header_.blockPages();
    return page;
}

// Leaves `full` with its left half and returns the right half in a new block;
// `upKey` receives the largest key left behind, the new separator.
MdxNode MdxTree::splitOff(MdxNode& full, std::string& upKey)
{
    auto& e = full.entries();
    MdxNode right(allocate(), full.leaf());
    // A leaf keeps the smaller half; an interior block also gives up the key
    // of its middle child, which moves up as its separator.
    std::size_t keep = full.leaf() ? e.size() / 2 : full.keyCount() / 2 + 1;
    right.entries().assign(std::make_move_iterator(e.begin() + static_cast<std::ptrdiff_t>(keep)),
                           std::make_move_iterator(e.end()));
    e.resize(keep);
    upKey = e.back().key;
    if (!full.leaf())
        e.back().key.clear();
    return right;
}

void MdxTree::splitUpward(const Path& path)
{
    std::vector<uint32_t> split; // bottom up
    std::size_t level = path.size() - 1;
    for (;;) {
        MdxNode& full = node(path[level].page);
        std::string upKey;
        MdxNode right = splitOff(full, upKey);
        write(right);
        split.push_back(full.page());
        uint32_t rightPage = right.page();
        blocks_.add(std::move(right));
        if (level == 0) {
            MdxNode root(allocate(), false);
            root.entries() = {{full.page(), upKey}, {rightPage, {}}};
            write(root);
            setRoot(root.page());
            blocks_.add(std::move(root));
            break;
        }
        MdxNode& parent = node(path[level - 1].page);
        auto& e = parent.entries();
        std::size_t i = path[level - 1].index;
        std::string oldKey = e[i].key;
        e[i].key = upKey;
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(i + 1), {rightPage, oldKey});
        --level;
        if (fits(parent)) {
            write(parent);
            break;
        }
    }
    for (auto it = split.rbegin(); it != split.rend(); ++it)
        write(node(*it));
}

void MdxTree::setRoot(uint32_t page)
{
    root_ = page;
    writes_.push_back(MdxHeader::tagHeaderWrite(tag_, root_, pagesAdded_));
    tagHeaderCounted_ = pagesAdded_;
}

// The block at path[level] now ends with `newLast`; the separators above it
// follow, up to the first ancestor where it is not the last child.
void MdxTree::fixSeparators(const Path& path, std::size_t level, const std::string& newLast)
{
    while (level-- > 0) {
        MdxNode& parent = node(path[level].page);
        std::size_t i = path[level].index;
        if (i < parent.keyCount()) {
            if (parent.entries()[i].key != newLast) {
                parent.entries()[i].key = newLast;
                write(parent);
            }
            return;
        }
    }
}

// Drops the child path[level].index of the block at path[level].
void MdxTree::removeChild(const Path& path, std::size_t level)
{
    MdxNode& parent = node(path[level].page);
    auto& e = parent.entries();
    if (e.size() == 1) {
        // Its only child is gone, so the block goes too; an emptied root
        // becomes an empty leaf.
        if (level == 0) {
            parent = MdxNode(parent.page(), true);
            write(parent);
            return;
        }
        blocks_.forget(path[level].page);
        removeChild(path, level - 1);
        return;
    }
    std::size_t i = path[level].index;
    bool wasLastChild = i == parent.keyCount();
    std::string newLast;
    if (wasLastChild) {
        e.pop_back();
        newLast = std::move(e.back().key);
        e.back().key.clear();
    } else {
        e.erase(e.begin() + static_cast<std::ptrdiff_t>(i));
    }
    write(parent);
    if (wasLastChild)
        fixSeparators(path, level, newLast);
    if (parent.keyCount() == 0)
        repairLoneChild(path, level);
}

// An interior block left with one child and no key: the root hands over to
// that child; any other block merges into a sibling, or borrows a child from
// a full one.
void MdxTree::repairLoneChild(const Path& path, std::size_t level)
{
    if (level == 0) {
        uint32_t only = node(path[0].page).entries().front().pointer;
        blocks_.forget(path[0].page);
        setRoot(only);
        return;
    }
    const MdxNode& grand = node(path[level - 1].page);
    if (grand.keyCount() == 0)
        return; // no sibling to lean on; one child per block is still a sound tree
    if (path[level - 1].index > 0)
        leanOnLeft(path, level);
    else
        leanOnRight(path, level);
}

void MdxTree::leanOnLeft(const Path& path, std::size_t level)
{
    MdxNode& lone = node(path[level].page);
    MdxNode& grand = node(path[level - 1].page);
    std::size_t j = path[level - 1].index;
    auto& g = grand.entries();
    MdxNode& left = blocks_.child(grand, j - 1);
    auto& s = left.entries();
    if (left.entries().size() < tag_.maxKeys) {
        // The sibling takes the lone child before the parent lets go of it.
        s.back().key = g[j - 1].key;
        s.push_back({lone.entries().front().pointer, {}});
        write(left);
        g[j - 1].key = g[j].key;
        g.erase(g.begin() + static_cast<std::ptrdiff_t>(j));
        blocks_.forget(path[level].page);
        write(grand);
        if (grand.keyCount() == 0)
            repairLoneChild(path, level - 1);
        return;
    }
    MdxNode::Entry moved = s.back();
    s.pop_back();
    std::string leftLast = std::move(s.back().key);
    s.back().key.clear();
    lone.entries().insert(lone.entries().begin(), {moved.pointer, g[j - 1].key});
    write(lone);
    write(left);
    g[j - 1].key = leftLast;
    write(grand);
}

void MdxTree::leanOnRight(const Path& path, std::size_t level)
{
    MdxNode& lone = node(path[level].page);
    MdxNode& grand = node(path[level - 1].page);
    auto& g = grand.entries();
    MdxNode& right = blocks_.child(grand, 1);
    auto& s = right.entries();
    if (right.entries().size() < tag_.maxKeys) {
        s.insert(s.begin(), {lone.entries().front().pointer, g[0].key});
        write(right);
        g.erase(g.begin());
        blocks_.forget(path[level].page);
        write(grand);
        if (grand.keyCount() == 0)
            repairLoneChild(path, level - 1);
        return;
    }
    MdxNode::Entry moved = s.front();
    s.erase(s.begin());
    lone.entries().front().key = g[0].key;
    lone.entries().push_back({moved.pointer, {}});
    write(lone);
    write(right);
    g[0].key = moved.key;
    write(grand);
}

std::vector<MdxWrite> MdxTree::finish()
{
    if (pagesAdded_ > pagesCounted_) {
        if (tagHeaderCounted_ != pagesAdded_)
            writes_.push_back(MdxHeader::tagHeaderWrite(tag_, root_, pagesAdded_));
        writes_.push_back(header_.grownBy(pagesAdded_));
        pagesCounted_ = pagesAdded_;
    }
    std::vector<MdxWrite> out = std::move(writes_);
    writes_.clear();
    return out;
}

} // namespace quorvane
