#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::test {

// Appends TDS wire values to a byte string. TDS is little-endian except in a
// few places (packet header length, LOGINACK version) that call the *Be forms.
class TdsByteWriter {
public:
    void u8(std::uint32_t value);
    void u16(std::uint32_t value);
    void u16Be(std::uint32_t value);
    void u32(std::uint32_t value);
    void u32Be(std::uint32_t value);
    void u64(std::uint64_t value);
    void bytes(std::string_view raw);
    // UTF-8 text as UCS-2, without a length.
    void ucs2(std::string_view utf8);
    // B_VARCHAR: one byte of character count, then UCS-2.
    void bVarchar(std::string_view utf8);
    // US_VARCHAR: two bytes of character count, then UCS-2.
    void usVarchar(std::string_view utf8);
    // B_VARBYTE: one byte of length, then the bytes.
    void bVarbyte(std::string_view raw);
    // Writes a little-endian USHORT over two bytes already appended.
    void patchU16(std::size_t at, std::uint32_t value);

    std::size_t size() const { return data_.size(); }
    const std::string& data() const { return data_; }
    // Hands the bytes over and starts empty again.
    std::string take() { return std::exchange(data_, {}); }

private:
    std::string data_;
};

} // namespace quorvane::test
