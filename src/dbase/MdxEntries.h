#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A tag's leaf entries in key order, as the index file stores them: each
// record number with the key stored beside it. The keys lie end to end in
// one buffer, so that reading a large index makes one allocation, not one
// per key.
struct MdxEntries {
    std::vector<uint32_t> records;
    std::string keys; // records.size() keys of keyLength bytes each
    std::size_t keyLength = 0;

    std::size_t size() const { return records.size(); }
    std::string_view key(std::size_t i) const { return std::string_view(keys).substr(i * keyLength, keyLength); }
};

// Called with one entry of a tag (its record number and stored key) by a
// search that visits entries in key order; answers true to end the search.
using MdxEntryVisit = std::function<bool(uint32_t recno, std::string_view key)>;

} // namespace quorvane
