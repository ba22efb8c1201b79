#pragma once

#include <string>
#include <string_view>

namespace quorvane::test {

// TDS carries text as UTF-16LE ("UCS-2" in SQL Server's words; surrogate pairs
// pass through untouched). These convert between that and UTF-8.

// Pairs surrogates; an unpaired surrogate becomes U+FFFD so the result is
// always valid UTF-8.
std::string ucs2ToUtf8(std::u16string_view text);
// Throws std::invalid_argument on malformed UTF-8.
std::u16string utf8ToUcs2(std::string_view text);

// Little-endian bytes as they travel in a packet.
std::u16string ucs2FromBytes(std::string_view bytes);
std::string ucs2ToBytes(std::u16string_view text);

} // namespace quorvane::test
