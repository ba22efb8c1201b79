#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The narrowing of the lookup by description: which descriptions a looked-up
// text admits. A text that ends with "*" admits the descriptions that begin
// with the rest, one that begins with "*" those that end with it, one with a
// star at both ends those that contain what lies between; otherwise the whole
// description must be equal. Letters compare without regard to case.
class DescriptionMatch {
public:
    explicit DescriptionMatch(std::string_view text);

    bool admits(std::string_view description) const;

    // The final check of the lookup: equal once A to Z are lowered, every
    // other character (accented letters too) the same.
    static bool sameIgnoringAsciiCase(std::string_view a, std::string_view b);

private:
    enum class Kind { Equal, Prefix, Suffix, Contains, Nothing };
    bool admitsFolded(std::u32string_view description) const;
    bool admitsAscii(std::string_view description) const;

    Kind kind_ = Kind::Equal;
    std::u32string pattern_;
    // The pattern once more, when it is plain ASCII: most descriptions are,
    // and those compare byte by byte without decoding.
    std::optional<std::string> asciiPattern_;
};

} // namespace quorvane
