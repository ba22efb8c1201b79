#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Characters that no description, server name, login, database name or
// backup path needs, and that make text look like something else where it is
// shown: the C0 and C1 controls and DEL (line breaks, tabs, NUL, escape
// sequences), the bidirectional controls U+202A to U+202E and U+2066 to
// U+2069 (which reorder what follows them), the line and paragraph
// separators U+2028 and U+2029, and lone surrogates (no character at all).
bool isControlCharacter(char32_t point);

// The first such character of `text`. Text that is not UTF-8 is read as
// readUtf8 reads it, so a surrogate written in three bytes is found too.
std::optional<char32_t> firstControlCharacter(std::string_view text);

// `text` made safe for one line of tab-separated output shown on a
// terminal: a tab "\t", a line feed "\n", a
// carriage return "\r", any other control character below U+0080 "\x" and
// two hexadecimal digits ("\x00", "\x1b"), the others "\u" and four ("\u202e");
// a byte that is not UTF-8 "\x" and its two digits. Everything else is left
// as it is: a backslash too, so that a host saved as srv1\SQLEXPRESS reads
// as it was typed (a stored backslash before a letter therefore looks like
// an escape; the characters that could break the line never appear raw).
std::string escapeControlCharacters(std::string_view text);

} // namespace quorvane
