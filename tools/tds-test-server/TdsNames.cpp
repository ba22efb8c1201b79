#include "TdsNames.h"

#include "Ucs2Text.h"

namespace quorvane::test {

std::u16string TdsNames::folded(const std::string& utf8)
{
    std::u16string text = utf8ToUcs2(utf8);
    for (char16_t& c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 0x20);
    }
    return text;
}

bool TdsNames::same(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

bool TdsNames::before(const std::string& a, const std::string& b)
{
    const std::u16string fa = folded(a);
    const std::u16string fb = folded(b);
    return fa != fb ? fa < fb : a < b;
}

} // namespace quorvane::test
