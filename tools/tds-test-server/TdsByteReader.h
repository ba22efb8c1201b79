#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane::test {

// Reads little-endian TDS values from a message, throwing TdsProtocolError
// instead of reading past its end.
class TdsByteReader {
public:
    explicit TdsByteReader(std::string_view data) : data_(data) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint16_t u16Be();
    std::uint32_t u32();
    std::uint32_t u32Be();
    std::string_view bytes(std::size_t count);
    void seek(std::size_t offset);
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    // `count` bytes at `offset` from the start, without moving.
    std::string_view at(std::size_t offset, std::size_t count) const;

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

} // namespace quorvane::test
