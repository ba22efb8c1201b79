#include "connections/MdxNode.h"

#include "connections/MdxBytes.h"

namespace quorvane {
namespace {

constexpr std::size_t kCountAt = 0;
constexpr std::size_t kReservedAt = 4;
constexpr std::size_t kEntriesAt = 8;
constexpr std::size_t kPointerBytes = 4;

std::size_t entryAt(const MdxNodeShape& shape, std::size_t i) { return kEntriesAt + i * shape.itemLength; }

} // namespace

uint32_t MdxNode::storedKeyCount(std::string_view block) { return mdx::readLe32(block, kCountAt); }

uint32_t MdxNode::capacity(const MdxNodeShape& shape)
{
    // The slot after the last key must still hold its 4-byte number.
    if (shape.itemLength == 0 || shape.blockBytes < kEntriesAt + kPointerBytes)
        return 0;
    return static_cast<uint32_t>((shape.blockBytes - kEntriesAt - kPointerBytes) / shape.itemLength);
}

MdxNode MdxNode::decode(uint32_t page, std::string_view block, const MdxNodeShape& shape)
{
    std::size_t count = storedKeyCount(block);
    bool leaf = mdx::readLe32(block, entryAt(shape, count)) == 0;
    MdxNode node(page, leaf);
    node.reserved_ = mdx::readLe32(block, kReservedAt);
    std::size_t entries = leaf ? count : count + 1;
    node.entries_.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        std::size_t at = entryAt(shape, i);
        Entry e;
        e.pointer = mdx::readLe32(block, at);
        if (i < count)
            e.key.assign(block.substr(at + kPointerBytes, shape.keyLength));
        node.entries_.push_back(std::move(e));
    }
    return node;
}

std::string MdxNode::encode(const MdxNodeShape& shape) const
{
    // Everything past the entries is zero, so a leaf that shrank does not
    // keep a stale record number in the slot that marks it a leaf.
    std::string block(shape.blockBytes, '\0');
    mdx::writeLe32(block, kCountAt, static_cast<uint32_t>(keyCount()));
    mdx::writeLe32(block, kReservedAt, reserved_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entryAt(shape, i);
        mdx::writeLe32(block, at, entries_[i].pointer);
        if (i < keyCount())
            entries_[i].key.copy(block.data() + at + kPointerBytes, shape.keyLength);
    }
    return block;
}

} // namespace quorvane
