#pragma once

#include "dbase/MdxNode.h"

#include <cstdint>
#include <string_view>

namespace quorvane {

// One block of a tag's B-tree read in place: its entries' numbers and keys
// are looked at where they lie in the block's bytes, nothing is copied. The
// layout is MdxNode's. The bytes must outlive the view, and the block must
// claim no more than MdxNode::capacity(shape) keys.
class MdxBlockView {
public:
    MdxBlockView(uint32_t page, std::string_view block, const MdxNodeShape& shape);

    uint32_t page() const { return page_; }
    bool leaf() const { return leaf_; }
    std::size_t keyCount() const { return keyCount_; }
    // Entries: the keys, and in an interior block the child after the last key.
    std::size_t entryCount() const { return leaf_ ? keyCount_ : keyCount_ + 1; }
    uint32_t pointer(std::size_t i) const;
    std::string_view key(std::size_t i) const;

private:
    std::size_t entryAt(std::size_t i) const;

    uint32_t page_;
    std::string_view block_;
    MdxNodeShape shape_;
    std::size_t keyCount_;
    bool leaf_;
};

} // namespace quorvane
