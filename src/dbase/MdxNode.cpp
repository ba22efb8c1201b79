#include "dbase/MdxNode.h"

#include "dbase/MdxBlockView.h"
#include "dbase/MdxBytes.h"

namespace quorvane {
namespace {

constexpr std::size_t kCountAt = 0;
constexpr std::size_t kReservedAt = 4;
constexpr std::size_t kEntriesAt = 8;
constexpr std::size_t kPointerBytes = 4;

std::size_t entryAt(const MdxNodeShape& shape, std::size_t i) { return kEntriesAt + i * shape.itemLength; }

} // namespace

uint32_t MdxNode::storedKeyCount(std::string_view block) { return readLe32(block, kCountAt); }

uint32_t MdxNode::capacity(const MdxNodeShape& shape)
{
    // The slot after the last key must still hold its 4-byte number.
    if (shape.itemLength == 0 || shape.blockBytes < kEntriesAt + kPointerBytes)
        return 0;
    return static_cast<uint32_t>((shape.blockBytes - kEntriesAt - kPointerBytes) / shape.itemLength);
}

MdxNode MdxNode::decode(uint32_t page, std::string_view block, const MdxNodeShape& shape)
{
    MdxBlockView view(page, block, shape);
    MdxNode node(page, view.leaf());
    node.reserved_ = readLe32(block, kReservedAt);
    node.entries_.reserve(view.entryCount());
    for (std::size_t i = 0; i < view.entryCount(); ++i) {
        Entry e;
        e.pointer = view.pointer(i);
        if (i < view.keyCount())
            e.key.assign(view.key(i));
        node.entries_.push_back(std::move(e));
    }
    return node;
}

std::string MdxNode::encode(const MdxNodeShape& shape) const
{
    // Everything past the entries is zero, so a leaf that shrank does not
    // keep a stale record number in the slot that marks it a leaf.
    std::string block(shape.blockBytes, '\0');
    writeLe32(block, kCountAt, static_cast<uint32_t>(keyCount()));
    writeLe32(block, kReservedAt, reserved_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entryAt(shape, i);
        writeLe32(block, at, entries_[i].pointer);
        if (i < keyCount())
            entries_[i].key.copy(block.data() + at + kPointerBytes, shape.keyLength);
    }
    return block;
}

} // namespace quorvane
