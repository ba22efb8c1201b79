#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// UTF-16, the text of Windows' own calls (file names, the command line, the
// registry), to and from the UTF-8 every layer works in. What is not
// well-formed in the source (a stray surrogate, a bad UTF-8 sequence) becomes
// U+FFFD: the result is always well-formed.
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);

} // namespace quorvane
