#include "TableInput.h"

#include <stdexcept>

namespace quorvane::fuzz {
namespace {

constexpr unsigned kWithIndex = 0x01;
constexpr unsigned kReadOnly = 0x02;
constexpr unsigned kLookupShift = 2;
constexpr unsigned kRowShift = 4;
constexpr std::size_t kHeaderBytes = 3;

} // namespace

TableInput TableInput::parse(std::string_view bytes)
{
    TableInput input;
    if (bytes.empty())
        return input;
    const auto choices = static_cast<unsigned char>(bytes[0]);
    input.withIndex = (choices & kWithIndex) != 0;
    input.readOnly = (choices & kReadOnly) != 0;
    input.lookupForm = (choices >> kLookupShift) & 0x3;
    input.rowPick = (choices >> kRowShift) & 0xF;
    bytes.remove_prefix(1);

    std::size_t tableLength = 0;
    for (std::size_t i = 0; i < 2 && i < bytes.size(); ++i)
        tableLength |= std::size_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    bytes.remove_prefix(bytes.size() < 2 ? bytes.size() : 2);
    if (tableLength > bytes.size())
        tableLength = bytes.size();
    input.table = std::string(bytes.substr(0, tableLength));
    input.index = std::string(bytes.substr(tableLength));
    return input;
}

std::string TableInput::encode() const
{
    if (table.size() > 0xFFFF)
        throw std::length_error("a fuzz_table input holds a list.srv of at most 65535 bytes");
    std::string out(kHeaderBytes, '\0');
    out[0] = static_cast<char>((withIndex ? kWithIndex : 0) | (readOnly ? kReadOnly : 0) |
                               ((lookupForm & 0x3) << kLookupShift) | ((rowPick & 0xF) << kRowShift));
    out[1] = static_cast<char>(table.size() & 0xFF);
    out[2] = static_cast<char>(table.size() >> 8);
    return out + table + index;
}

} // namespace quorvane::fuzz
