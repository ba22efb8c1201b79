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

// Characters that show as nothing, so that a text holding one looks like the
// same text without it: the zero-width space, non-joiner and joiner
// (U+200B to U+200D), the left-to-right and right-to-left marks (U+200E,
// U+200F), the Arabic letter mark (U+061C) and the zero-width no-break space
// (U+FEFF). Three databases "Vendite" with one or none of them would read as
// one. They are no control characters: a name may hold them, and is shown
// with them escaped.
bool isLookAlikeCharacter(char32_t point);

// The first such character of `text`, read as firstControlCharacter reads.
std::optional<char32_t> firstLookAlikeCharacter(std::string_view text);

// `text` made safe for one line of tab-separated output shown on a
// terminal, and shown as what it is wherever it is read: a tab "\t", a line
// feed "\n", a carriage return "\r", any other control character below
// U+0080 "\x" and two hexadecimal digits ("\x00", "\x1b"), the others and
// the look-alike characters "\u" and four ("\u202e", "\u200b"); a byte that
// is not UTF-8 "\x" and its two digits. Everything else is left
// as it is: a backslash too, so that a host saved as srv1\SQLEXPRESS reads
// as it was typed (a stored backslash before a letter therefore looks like
// an escape; the characters that could break the line never appear raw).
std::string escapeControlCharacters(std::string_view text);

} // namespace quorvane
