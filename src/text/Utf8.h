#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// One code point read from UTF-8 text (see readUtf8).
struct Utf8CodePoint {
    char32_t value = 0;
    std::size_t length = 0; // bytes read: 1 to 4
    bool wellFormed = false;
};

// The code point that starts at byte `at` of `text` (at < text.size()), the
// one reader of UTF-8 every layer uses. Where no well-formed sequence starts,
// the result is not well-formed and reads:
//   a surrogate written in three bytes (as CESU-8 and WTF-8 do) as that
//   surrogate, so that checks can name it;
//   anything else as its first byte alone, taken as a code point of its own,
//   so that a reader that must go on (a lookup) never stops and never skips.
Utf8CodePoint readUtf8(std::string_view text, std::size_t at);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Every layer checks text with it (the table's columns, backup paths, what a
// window shows, a password typed at the terminal).
bool isValidUtf8(std::string_view text);

// Appends `point` (at most U+10FFFF) in UTF-8. A surrogate is written in
// three bytes, which is not valid UTF-8: text that came with a lone surrogate
// keeps it where the checks find it, instead of a stand-in character that
// would name another file.
void appendUtf8(std::string& text, char32_t point);

} // namespace quorvane
