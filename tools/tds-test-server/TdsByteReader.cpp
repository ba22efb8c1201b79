#include "TdsByteReader.h"

#include "TdsProtocolError.h"

namespace quorvane::test {

std::string_view TdsByteReader::at(std::size_t offset, std::size_t count) const
{
    if (offset > data_.size() || count > data_.size() - offset)
        throw TdsProtocolError("field runs past the end of the message");
    return data_.substr(offset, count);
}

std::string_view TdsByteReader::bytes(std::size_t count)
{
    std::string_view out = at(pos_, count);
    pos_ += count;
    return out;
}

void TdsByteReader::seek(std::size_t offset)
{
    if (offset > data_.size())
        throw TdsProtocolError("offset past the end of the message");
    pos_ = offset;
}

std::uint8_t TdsByteReader::u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }

std::uint16_t TdsByteReader::u16()
{
    std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
}

std::uint16_t TdsByteReader::u16Be()
{
    std::uint16_t hi = u8();
    return static_cast<std::uint16_t>((hi << 8) | u8());
}

std::uint32_t TdsByteReader::u32()
{
    std::uint32_t lo = u16();
    return lo | (std::uint32_t{u16()} << 16);
}

std::uint32_t TdsByteReader::u32Be()
{
    std::uint32_t hi = u16Be();
    return (hi << 16) | u16Be();
}

} // namespace quorvane::test
