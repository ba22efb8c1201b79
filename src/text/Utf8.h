#pragma once

#include <string_view>

namespace quorvane {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Every layer checks text with it (the table's columns, backup paths, what a
// window shows, a password typed at the terminal).
bool isValidUtf8(std::string_view text);

} // namespace quorvane
