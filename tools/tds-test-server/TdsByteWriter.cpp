#include "TdsByteWriter.h"

#include "Ucs2Text.h"

#include <stdexcept>

namespace quorvane::test {

void TdsByteWriter::u8(std::uint32_t value) { data_.push_back(static_cast<char>(value & 0xFF)); }

void TdsByteWriter::u16(std::uint32_t value)
{
    u8(value);
    u8(value >> 8);
}

void TdsByteWriter::u16Be(std::uint32_t value)
{
    u8(value >> 8);
    u8(value);
}

void TdsByteWriter::u32(std::uint32_t value)
{
    u16(value);
    u16(value >> 16);
}

void TdsByteWriter::u32Be(std::uint32_t value)
{
    u16Be(value >> 16);
    u16Be(value);
}

void TdsByteWriter::u64(std::uint64_t value)
{
    u32(static_cast<std::uint32_t>(value));
    u32(static_cast<std::uint32_t>(value >> 32));
}

void TdsByteWriter::bytes(std::string_view raw) { data_.append(raw); }

void TdsByteWriter::ucs2(std::string_view utf8) { data_.append(ucs2ToBytes(utf8ToUcs2(utf8))); }

void TdsByteWriter::bVarchar(std::string_view utf8)
{
    std::u16string text = utf8ToUcs2(utf8);
    if (text.size() > 0xFF)
        throw std::length_error("B_VARCHAR longer than 255 characters");
    u8(static_cast<std::uint32_t>(text.size()));
    data_.append(ucs2ToBytes(text));
}

void TdsByteWriter::usVarchar(std::string_view utf8)
{
    std::u16string text = utf8ToUcs2(utf8);
    if (text.size() > 0xFFFF)
        throw std::length_error("US_VARCHAR longer than 65535 characters");
    u16(static_cast<std::uint32_t>(text.size()));
    data_.append(ucs2ToBytes(text));
}

void TdsByteWriter::bVarbyte(std::string_view raw)
{
    if (raw.size() > 0xFF)
        throw std::length_error("B_VARBYTE longer than 255 bytes");
    u8(static_cast<std::uint32_t>(raw.size()));
    bytes(raw);
}

void TdsByteWriter::patchU16(std::size_t at, std::uint32_t value)
{
    data_.at(at) = static_cast<char>(value & 0xFF);
    data_.at(at + 1) = static_cast<char>((value >> 8) & 0xFF);
}

} // namespace quorvane::test
