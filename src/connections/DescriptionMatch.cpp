#include "connections/DescriptionMatch.h"

#include "text/Utf8.h"

#include <algorithm>

namespace quorvane {
namespace {

// Decodes UTF-8 leniently (see readUtf8): a byte that starts no valid
// sequence stands for itself, so any text compares without failing.
std::u32string codePoints(std::string_view s)
{
    std::u32string out;
    for (std::size_t at = 0; at < s.size();) {
        const Utf8CodePoint point = readUtf8(s, at);
        out.push_back(point.value);
        at += point.length;
    }
    return out;
}

// Case folding for the letters a saved description realistically holds:
// ASCII, Latin-1 and Latin Extended-A.
char32_t fold(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x137 && c % 2 == 0)
        return c + 1;
    if (c >= 0x139 && c <= 0x148 && c % 2 == 1)
        return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0)
        return c + 1;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E && c % 2 == 1)
        return c + 1;
    return c;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::u32string folded(std::string_view s)
{
    std::u32string out = codePoints(s);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

} // namespace

DescriptionMatch::DescriptionMatch(std::string_view text)
{
    bool starts = !text.empty() && text.front() == '*';
    bool ends = !text.empty() && text.back() == '*';
    if (starts && ends) {
        kind_ = text.size() <= 2 ? Kind::Nothing : Kind::Contains;
        if (text.size() > 2)
            text = text.substr(1, text.size() - 2);
    } else if (ends) {
        kind_ = Kind::Prefix;
        text.remove_suffix(1);
    } else if (starts) {
        kind_ = Kind::Suffix;
        text.remove_prefix(1);
    }
    pattern_ = folded(text);
    if (isAscii(text)) {
        asciiPattern_.emplace(text);
        std::transform(asciiPattern_->begin(), asciiPattern_->end(), asciiPattern_->begin(), lowerAscii);
    }
}

bool DescriptionMatch::admits(std::string_view description) const
{
    if (kind_ == Kind::Nothing)
        return false;
    if (isAscii(description))
        return asciiPattern_ && admitsAscii(description);
    return admitsFolded(folded(description));
}

// No letter outside ASCII folds into ASCII, so an ASCII description admits
// only an ASCII pattern.
bool DescriptionMatch::admitsAscii(std::string_view description) const
{
    const std::string& p = *asciiPattern_;
    auto same = [&](std::size_t at) {
        for (std::size_t i = 0; i < p.size(); ++i)
            if (lowerAscii(description[at + i]) != p[i])
                return false;
        return true;
    };
    if (description.size() < p.size())
        return false;
    switch (kind_) {
    case Kind::Equal:
        return description.size() == p.size() && same(0);
    case Kind::Prefix:
        return same(0);
    case Kind::Suffix:
        return same(description.size() - p.size());
    case Kind::Contains:
        for (std::size_t at = 0; at + p.size() <= description.size(); ++at)
            if (same(at))
                return true;
        return false;
    case Kind::Nothing:
        break;
    }
    return false;
}

bool DescriptionMatch::admitsFolded(std::u32string_view d) const
{
    switch (kind_) {
    case Kind::Equal:
        return d == pattern_;
    case Kind::Prefix:
        return d.starts_with(pattern_);
    case Kind::Suffix:
        return d.ends_with(pattern_);
    case Kind::Contains:
        return d.find(pattern_) != std::u32string_view::npos;
    case Kind::Nothing:
        break;
    }
    return false;
}

bool DescriptionMatch::sameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

} // namespace quorvane
