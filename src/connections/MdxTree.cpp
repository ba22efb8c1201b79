#include "connections/MdxTree.h"

#include "connections/MdxBytes.h"

#include <algorithm>

namespace quorvane {
namespace {

// With at least two children per interior block, 32 levels hold more keys
// than any table has records; a deeper tree is a damaged one.
constexpr std::size_t kMaxDepth = 32;

bool entryAfter(const MdxNode::Entry& e, std::string_view key, uint32_t recno)
{
    int c = mdx::compareKeys(e.key, key);
    return c > 0 || (c == 0 && e.pointer > recno);
}

} // namespace

MdxTree::MdxTree(const MdxBlockFile& file, const MdxHeader& header, const MdxTagInfo& tag)
    : file_(file), header_(header), tag_(tag), root_(tag.root)
{
    std::vector<uint32_t> ancestors;
    load(root_, 0, ancestors);
}

// ---- Reading and checking -------------------------------------------------

MdxTree::Span MdxTree::load(uint32_t page, std::size_t depth, std::vector<uint32_t>& ancestors)
{
    checkLink(page, ancestors);
    if (depth > kMaxDepth)
        file_.damaged("tag " + tag_.tag.name + " is deeper than any index could be");
    std::string block = file_.read(uint64_t(page) * MdxHeader::kPageBytes, tag_.shape.blockBytes);
    uint32_t count = MdxNode::storedKeyCount(block);
    if (count > MdxNode::capacity(tag_.shape))
        file_.damaged("block " + std::to_string(page) + " claims " + std::to_string(count) +
                      " keys, more than fit in it");
    const MdxNode& n = nodes_.emplace(page, MdxNode::decode(page, block, tag_.shape)).first->second;
    if (n.leaf())
        return checkLeaf(n, depth);

    Span whole;
    ancestors.push_back(page);
    for (std::size_t i = 0; i < n.entries().size(); ++i) {
        Span span = load(n.entries()[i].pointer, depth + 1, ancestors);
        checkChildSpan(n, i, span);
        if (!whole.first)
            whole.first = span.first;
        if (span.last)
            whole.last = span.last;
    }
    ancestors.pop_back();
    return whole;
}

void MdxTree::checkLink(uint32_t page, const std::vector<uint32_t>& ancestors) const
{
    std::string block = "block " + std::to_string(page);
    if (page < MdxHeader::kHeaderPages || uint64_t(page) + header_.blockPages() > header_.pagesInFile())
        file_.damaged(block + " lies outside the file");
    if (header_.tagAt(page))
        file_.damaged(block + " is a tag header, not part of a tree");
    if (std::find(ancestors.begin(), ancestors.end(), page) != ancestors.end())
        file_.damaged("its blocks form a loop at " + block);
    if (nodes_.count(page))
        file_.damaged(block + " is linked from two places");
}

MdxTree::Span MdxTree::checkLeaf(const MdxNode& leaf, std::size_t depth)
{
    std::string block = "block " + std::to_string(leaf.page());
    if (!leafDepth_)
        leafDepth_ = depth;
    if (*leafDepth_ != depth)
        file_.damaged("the leaves of tag " + tag_.tag.name + " lie at different depths");
    for (const auto& e : leaf.entries()) {
        if (e.pointer == 0)
            file_.damaged(block + " holds record number 0");
        if (!records_.insert(e.pointer).second)
            file_.damaged("record " + std::to_string(e.pointer) + " appears twice in tag " + tag_.tag.name);
        if (previousKey_ && mdx::compareKeys(e.key, *previousKey_) < 0)
            file_.damaged("its keys are out of order in " + block);
        previousKey_ = e.key;
    }
    if (leaf.entries().empty())
        return {};
    return {leaf.entries().front().key, leaf.entries().back().key};
}

// An interior key is the largest key under its child, and no key under the
// next child is smaller: searches rely on both.
void MdxTree::checkChildSpan(const MdxNode& parent, std::size_t child, const Span& span) const
{
    if (!span.last)
        return;
    const auto& e = parent.entries();
    bool above = child < parent.keyCount() && mdx::compareKeys(*span.last, e[child].key) > 0;
    bool below = child > 0 && mdx::compareKeys(*span.first, e[child - 1].key) < 0;
    if (above || below)
        file_.damaged("the keys in block " + std::to_string(e[child].pointer) +
                      " disagree with block " + std::to_string(parent.page()));
}

std::vector<uint32_t> MdxTree::recordsInKeyOrder() const
{
    std::vector<uint32_t> out;
    collect(root_, out);
    return out;
}

void MdxTree::collect(uint32_t page, std::vector<uint32_t>& out) const
{
    const MdxNode& n = nodes_.at(page);
    for (const auto& e : n.entries()) {
        if (n.leaf())
            out.push_back(e.pointer);
        else
            collect(e.pointer, out);
    }
}

// ---- Searching ------------------------------------------------------------

// Equal keys may spread over several children, so every child whose range
// could hold the key is tried.
bool MdxTree::find(uint32_t page, std::string_view key, uint32_t recno, Path& path) const
{
    const MdxNode& n = nodes_.at(page);
    const auto& e = n.entries();
    if (n.leaf()) {
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].pointer == recno && mdx::compareKeys(e[i].key, key) == 0) {
                path.push_back({page, i});
                return true;
            }
        return false;
    }
    for (std::size_t i = 0; i < e.size(); ++i) {
        bool fromBelow = i == 0 || mdx::compareKeys(e[i - 1].key, key) <= 0;
        bool fromAbove = i == n.keyCount() || mdx::compareKeys(key, e[i].key) <= 0;
        if (!fromBelow || !fromAbove)
            continue;
        path.push_back({page, i});
        if (find(e[i].pointer, key, recno, path))
            return true;
        path.pop_back();
    }
    return false;
}

MdxTree::Path MdxTree::pathForInsert(std::string_view key, uint32_t recno) const
{
    Path path;
    uint32_t page = root_;
    for (;;) {
        const MdxNode& n = nodes_.at(page);
        if (n.leaf()) {
            const auto& e = n.entries();
            auto at = std::find_if(e.begin(), e.end(), [&](const auto& x) { return entryAfter(x, key, recno); });
            path.push_back({page, static_cast<std::size_t>(at - e.begin())});
            return path;
        }
        std::size_t child = childForInsert(n, key, recno);
        path.push_back({page, child});
        page = n.entries()[child].pointer;
    }
}

// The first child whose largest entry comes after (key, recno). Interior keys
// carry no record number, so on a tie the child's last record decides.
std::size_t MdxTree::childForInsert(const MdxNode& node, std::string_view key, uint32_t recno) const
{
    const auto& e = node.entries();
    for (std::size_t i = 0; i < node.keyCount(); ++i) {
        int c = mdx::compareKeys(e[i].key, key);
        if (c > 0 || (c == 0 && lastRecordUnder(e[i].pointer) > recno))
            return i;
    }
    return node.keyCount();
}

uint32_t MdxTree::lastRecordUnder(uint32_t page) const
{
    const MdxNode* n = &nodes_.at(page);
    while (!n->leaf())
        n = &nodes_.at(n->entries().back().pointer);
    return n->entries().empty() ? 0 : n->entries().back().pointer;
}

// ---- Changing -------------------------------------------------------------

std::vector<MdxWrite> MdxTree::insert(std::string_view key, uint32_t recno)
{
    Path found;
    if (find(root_, key, recno, found))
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
    Path path;
    if (!find(root_, key, recno, path))
        file_.damaged("record " + std::to_string(recno) + " is missing from tag " + tag_.tag.name);
    std::size_t level = path.size() - 1;
    MdxNode& leaf = node(path[level].page);
    auto& e = leaf.entries();
    bool wasLast = path[level].index + 1 == e.size();
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(path[level].index));
    if (e.empty() && level > 0) {
        // An empty leaf is dropped rather than kept: nothing is written to
        // it, its parent simply stops pointing at it.
        nodes_.erase(path[level].page);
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
        nodes_.emplace(rightPage, std::move(right));
        if (level == 0) {
            MdxNode root(allocate(), false);
            root.entries() = {{full.page(), upKey}, {rightPage, {}}};
            write(root);
            setRoot(root.page());
            nodes_.emplace(root.page(), std::move(root));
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
        nodes_.erase(path[level].page);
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
        nodes_.erase(path[0].page);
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
    MdxNode& left = node(g[j - 1].pointer);
    auto& s = left.entries();
    if (left.entries().size() < tag_.maxKeys) {
        // The sibling takes the lone child before the parent lets go of it.
        s.back().key = g[j - 1].key;
        s.push_back({lone.entries().front().pointer, {}});
        write(left);
        g[j - 1].key = g[j].key;
        g.erase(g.begin() + static_cast<std::ptrdiff_t>(j));
        nodes_.erase(path[level].page);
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
    MdxNode& right = node(g[1].pointer);
    auto& s = right.entries();
    if (right.entries().size() < tag_.maxKeys) {
        s.insert(s.begin(), {lone.entries().front().pointer, g[0].key});
        write(right);
        g.erase(g.begin());
        nodes_.erase(path[level].page);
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
