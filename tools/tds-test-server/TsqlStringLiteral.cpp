#include "TsqlStringLiteral.h"

#include "Ucs2Text.h"

#include <string_view>

namespace quorvane::test {
namespace {

// Characters of code page 1252 beyond Latin-1's, which it puts at 0x80-0x9F.
constexpr std::u16string_view kCp1252Extras =
    u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D"
    u"\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178";

bool inCodePage1252(char16_t c)
{
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || kCp1252Extras.find(c) != std::u16string_view::npos;
}

} // namespace

std::string TsqlStringLiteral::value(const TsqlToken& literal)
{
    std::u16string text = literal.text;
    if (!literal.national)
        for (char16_t& c : text)
            if (!inCodePage1252(c))
                c = u'?';
    return ucs2ToUtf8(text);
}

} // namespace quorvane::test
