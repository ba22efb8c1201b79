#include "connections/DescriptionMatch.h"

#include "dbase/TextCodec.h"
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

// Every character that folds to `folded` (itself among them): fold changes
// nothing from U+0180 on.
std::vector<char32_t> foldingTo(char32_t folded)
{
    constexpr char32_t kFoldedBelow = 0x180;
    std::vector<char32_t> out;
    if (folded >= kFoldedBelow)
        out.push_back(folded);
    for (char32_t c = 0; c < kFoldedBelow; ++c)
        if (fold(c) == folded)
            out.push_back(c);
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

// A UTF-8 field holds the description itself, blanks after it. A field in
// the code page holds one byte a character, each read through `read`; an
// ASCII description is never read from one, since every code page reads a
// byte above 0x7F, alone or with its neighbour, as a character outside
// ASCII, and no such character folds into ASCII.
std::optional<BytePattern> DescriptionMatch::storedValues(const TextCodec& codec, std::size_t width) const
{
    if (kind_ != Kind::Equal)
        return std::nullopt;
    const std::optional<std::vector<BytePattern::ByteClass>> utf8 = utf8Bytes();
    if (!utf8)
        return std::nullopt;
    BytePattern values(width);
    values.add(*utf8);
    if (asciiPattern_)
        return values;
    const std::optional<std::array<char32_t, 256>> read = codec.byteTable();
    if (!read)
        return std::nullopt;
    values.add(codePageBytes(*read));
    return values;
}

// The characters that fold alike take as many bytes in UTF-8 (A-Z and a-z
// one, the Latin letters two), so each byte of the text has its class.
std::optional<std::vector<BytePattern::ByteClass>> DescriptionMatch::utf8Bytes() const
{
    std::vector<BytePattern::ByteClass> classes;
    for (char32_t folded : pattern_) {
        std::vector<std::string> forms;
        for (char32_t c : foldingTo(folded)) {
            forms.emplace_back();
            appendUtf8(forms.back(), c);
        }
        const std::size_t length = forms.front().size();
        std::vector<BytePattern::ByteClass> bytes(length);
        for (const std::string& form : forms) {
            if (form.size() != length)
                return std::nullopt;
            for (std::size_t at = 0; at < length; ++at)
                bytes[at].add(static_cast<unsigned char>(form[at]));
        }
        classes.insert(classes.end(), bytes.begin(), bytes.end());
    }
    return classes;
}

std::vector<BytePattern::ByteClass> DescriptionMatch::codePageBytes(const std::array<char32_t, 256>& read) const
{
    std::vector<BytePattern::ByteClass> classes(pattern_.size());
    for (std::size_t at = 0; at < pattern_.size(); ++at)
        for (unsigned byte = 0; byte < 256; ++byte)
            if (fold(read[byte]) == pattern_[at])
                classes[at].add(static_cast<unsigned char>(byte));
    return classes;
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
