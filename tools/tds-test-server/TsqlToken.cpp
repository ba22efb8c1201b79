#include "TsqlToken.h"

namespace quorvane::test {

std::u16string TsqlToken::upper() const
{
    std::u16string out = text;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

bool TsqlToken::isWord(std::u16string_view upperKeyword) const { return kind == Kind::Word && upper() == upperKeyword; }

bool TsqlToken::isSymbol(std::u16string_view symbol) const { return kind == Kind::Symbol && text == symbol; }

} // namespace quorvane::test
