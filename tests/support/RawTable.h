#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace quorvane::test {

// Just enough of a dBase IV table to read and change its bytes behind the
// program's back, as another dBase program or a damaged disk could: a
// 32-byte header, 32-byte column descriptors ending in 0x0D, then
// fixed-length records, each starting with ' ' or '*'.
struct Column {
    std::size_t offset = 0; // within the record, after its deletion mark
    std::size_t width = 0;
};

struct TableLayout {
    uint32_t count = 0;
    std::size_t headerLength = 0;
    std::size_t recordLength = 0;
    std::map<std::string, Column> columns; // by upper-case name
};

TableLayout layoutOf(const std::string& tablePath);

// Overwrites bytes of a file in place.
void writeAt(const std::string& path, std::size_t offset, const std::string& bytes);

} // namespace quorvane::test
