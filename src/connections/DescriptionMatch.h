#pragma once

#include "dbase/BytePattern.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class TextCodec;

// The narrowing of the lookup by description: which descriptions a looked-up
// text admits. A text that ends with "*" admits the descriptions that begin
// with the rest, one that begins with "*" those that end with it, one with a
// star at both ends those that contain what lies between; otherwise the whole
// description must be equal. Letters compare without regard to case.
class DescriptionMatch {
public:
    explicit DescriptionMatch(std::string_view text);

    bool admits(std::string_view description) const;

    // Every field value of `width` bytes that `codec` reads as a description
    // this match admits, and perhaps a few more (admits() tells them apart),
    // so that an index on the descriptions can be searched for them. Only
    // for a whole description (no star), and only where the values can be
    // told byte by byte: none for a text with letters outside ASCII in a
    // table whose code page reads some characters from two bytes.
    std::optional<BytePattern> storedValues(const TextCodec& codec, std::size_t width) const;

    // The final check of the lookup: equal once A to Z are lowered, every
    // other character (accented letters too) the same.
    static bool sameIgnoringAsciiCase(std::string_view a, std::string_view b);

private:
    enum class Kind { Equal, Prefix, Suffix, Contains, Nothing };
    bool admitsFolded(std::u32string_view description) const;
    bool admitsAscii(std::string_view description) const;
    std::optional<std::vector<BytePattern::ByteClass>> utf8Bytes() const;
    std::vector<BytePattern::ByteClass> codePageBytes(const std::array<char32_t, 256>& read) const;

    Kind kind_ = Kind::Equal;
    std::u32string pattern_;
    // The pattern once more, when it is plain ASCII: most descriptions are,
    // and those compare byte by byte without decoding.
    std::optional<std::string> asciiPattern_;
};

} // namespace quorvane
