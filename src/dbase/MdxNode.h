#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The sizes that shape a tag's blocks, from its tag header.
struct MdxNodeShape {
    uint32_t blockBytes = 0;
    uint16_t keyLength = 0; // bytes of one key
    uint16_t itemLength = 0; // bytes of one entry: 4-byte number, key, padding
};

// One block of a tag's B-tree, decoded.
//
// On disk: the number of keys (4 bytes), 4 bytes we keep as found, then the
// entries, each a 4-byte number followed by its key. In a leaf the number is
// the record's (1-based); in an interior block it is the child block's page
// and the key is the largest key under that child. An interior block has one
// more entry after its last key, holding only the child that takes every
// greater key; in a leaf that slot is zero, and that is how leaves are told
// apart. Here the interior block keeps that last entry in `entries` with an
// empty key, so keyCount() is entries().size() - 1 there.
class MdxNode {
public:
    struct Entry {
        uint32_t pointer = 0;
        std::string key;
    };

    MdxNode(uint32_t page, bool leaf) : page_(page), leaf_(leaf) {}

    // The key count a block claims, before anything else is trusted.
    static uint32_t storedKeyCount(std::string_view block);
    // How many keys a block of this shape holds, with the slot after them.
    static uint32_t capacity(const MdxNodeShape& shape);
    // `block` must claim no more than capacity(shape) keys.
    static MdxNode decode(uint32_t page, std::string_view block, const MdxNodeShape& shape);

    std::string encode(const MdxNodeShape& shape) const;

    uint32_t page() const { return page_; }
    bool leaf() const { return leaf_; }
    std::size_t keyCount() const { return leaf_ ? entries_.size() : entries_.size() - 1; }
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    uint32_t page_;
    bool leaf_;
    uint32_t reserved_ = 0;
    std::vector<Entry> entries_;
};

} // namespace quorvane
