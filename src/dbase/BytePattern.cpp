#include "dbase/BytePattern.h"

#include "dbase/MdxBytes.h"

#include <algorithm>
#include <bit>

namespace quorvane {
namespace {

constexpr unsigned char kBlank = ' ';

unsigned char byteAt(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

} // namespace

void BytePattern::ByteClass::add(unsigned char byte) { bits_[byte / 64] |= std::uint64_t(1) << (byte % 64); }

bool BytePattern::ByteClass::has(unsigned char byte) const { return (bits_[byte / 64] >> (byte % 64)) & 1; }

bool BytePattern::ByteClass::empty() const
{
    return std::all_of(bits_.begin(), bits_.end(), [](std::uint64_t word) { return word == 0; });
}

std::optional<unsigned char> BytePattern::ByteClass::least() const
{
    if (has(0))
        return 0;
    return above(0);
}

std::optional<unsigned char> BytePattern::ByteClass::above(unsigned char byte) const
{
    const unsigned next = byte + 1u;
    for (unsigned word = next / 64; word < bits_.size(); ++word) {
        std::uint64_t bits = bits_[word];
        if (word == next / 64)
            bits &= ~std::uint64_t(0) << (next % 64);
        if (bits != 0)
            return static_cast<unsigned char>(word * 64 + static_cast<unsigned>(std::countr_zero(bits)));
    }
    return std::nullopt;
}

void BytePattern::add(const std::vector<ByteClass>& leading)
{
    if (leading.size() > length_ ||
        std::any_of(leading.begin(), leading.end(), [](const ByteClass& c) { return c.empty(); }))
        return;
    Form form = leading;
    ByteClass blank;
    blank.add(kBlank);
    form.resize(length_, blank);
    forms_.push_back(std::move(form));
}

BytePattern BytePattern::mapped(std::size_t length, const std::function<char(char)>& keyByte) const
{
    BytePattern keys(length);
    ByteClass blank;
    blank.add(kBlank);
    for (const Form& form : forms_) {
        Form key(length, blank);
        for (std::size_t at = 0; at < std::min(length, length_); ++at) {
            ByteClass mappedClass;
            for (unsigned byte = 0; byte < 256; ++byte)
                if (form[at].has(static_cast<unsigned char>(byte)))
                    mappedClass.add(static_cast<unsigned char>(keyByte(static_cast<char>(byte))));
            key[at] = mappedClass;
        }
        keys.forms_.push_back(std::move(key));
    }
    return keys;
}

bool BytePattern::admits(std::string_view s) const
{
    if (s.size() != length_)
        return false;
    return std::any_of(forms_.begin(), forms_.end(), [&](const Form& form) {
        for (std::size_t at = 0; at < length_; ++at)
            if (!form[at].has(byteAt(s, at)))
                return false;
        return true;
    });
}

std::optional<std::string> BytePattern::least() const { return leastFrom(std::string(length_, '\0')); }

std::optional<std::string> BytePattern::leastFrom(std::string_view from) const
{
    std::string start(from.substr(0, length_));
    start.resize(length_, '\0');
    std::optional<std::string> best;
    for (const Form& form : forms_)
        if (auto member = leastOf(form, start); member && (!best || mdx::compareKeys(*member, *best) < 0))
            best = std::move(member);
    return best;
}

// The longest start of `from` the form admits is kept; then, from the
// position where it stops back to the first, the least byte of that
// position's class above `from`'s byte is tried, followed by each later
// class's least byte.
std::optional<std::string> BytePattern::leastOf(const Form& form, std::string_view from)
{
    std::size_t admitted = 0;
    while (admitted < form.size() && form[admitted].has(byteAt(from, admitted)))
        ++admitted;
    if (admitted == form.size())
        return std::string(from);
    for (std::size_t at = admitted + 1; at-- > 0;) {
        const std::optional<unsigned char> byte = form[at].above(byteAt(from, at));
        if (!byte)
            continue;
        std::string member(from.substr(0, at));
        member.push_back(static_cast<char>(*byte));
        for (std::size_t rest = at + 1; rest < form.size(); ++rest)
            member.push_back(static_cast<char>(*form[rest].least()));
        return member;
    }
    return std::nullopt;
}

} // namespace quorvane
