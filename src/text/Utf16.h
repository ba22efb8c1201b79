#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// UTF-16, the text of Windows' own calls (file names, the command line, the
// registry), to and from the UTF-8 every layer works in. A lone surrogate
// travels both ways as itself (in UTF-8 in its three-byte form, see
// appendUtf8), so that the checks find it and a file name keeps naming its
// file; any other byte that starts no well-formed UTF-8 sequence becomes
// U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);

} // namespace quorvane
