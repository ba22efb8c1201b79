#include "TsqlTokenCursor.h"

#include "TsqlReservedWords.h"
#include "TsqlSyntaxError.h"
#include "Ucs2Text.h"

#include <algorithm>
#include <stdexcept>

namespace quorvane::test {

TsqlTokenCursor::TsqlTokenCursor(std::vector<TsqlToken> tokens) : tokens_(std::move(tokens))
{
    if (tokens_.empty() || tokens_.back().kind != TsqlToken::Kind::End)
        throw std::invalid_argument("token list must end with an End token");
}

const TsqlToken& TsqlTokenCursor::take()
{
    const TsqlToken& token = tokens_[pos_];
    if (!atEnd())
        ++pos_;
    return token;
}

bool TsqlTokenCursor::takeWord(std::u16string_view upperKeyword)
{
    if (!peek().isWord(upperKeyword))
        return false;
    take();
    return true;
}

bool TsqlTokenCursor::takeSymbol(std::u16string_view symbol)
{
    if (!peek().isSymbol(symbol))
        return false;
    take();
    return true;
}

void TsqlTokenCursor::expectWord(std::u16string_view upperKeyword)
{
    if (!takeWord(upperKeyword))
        fail();
}

void TsqlTokenCursor::expectSymbol(std::u16string_view symbol)
{
    if (!takeSymbol(symbol))
        fail();
}

const TsqlToken& TsqlTokenCursor::expect(TsqlToken::Kind kind)
{
    if (peek().kind != kind)
        fail();
    return take();
}

const TsqlToken& TsqlTokenCursor::peekAhead(std::size_t ahead) const
{
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
}

void TsqlTokenCursor::expectSequence(std::initializer_list<std::u16string_view> tokens)
{
    for (std::u16string_view token : tokens) {
        const bool word = !token.empty() && ((token[0] >= u'A' && token[0] <= u'Z') || token[0] == u'_');
        if (word)
            expectWord(token);
        else
            expectSymbol(token);
    }
}

bool TsqlTokenCursor::selectsFrom(std::initializer_list<std::u16string_view> table) const
{
    if (!peek().isWord(u"SELECT"))
        return false;
    std::size_t at = pos_ + 1;
    while (at < tokens_.size() && !tokens_[at].isWord(u"FROM") && !tokens_[at].isSymbol(u";"))
        ++at;
    if (at == tokens_.size() || !tokens_[at].isWord(u"FROM"))
        return false;
    for (std::u16string_view part : table) {
        ++at;
        const TsqlToken& token = tokens_[std::min(at, tokens_.size() - 1)];
        const bool matches = part == u"." ? token.isSymbol(part) : token.isWord(part);
        if (!matches)
            return false;
    }
    return true;
}

std::string TsqlTokenCursor::expectName()
{
    const TsqlToken& token = peek();
    bool plainName = token.kind == TsqlToken::Kind::Word && !isTsqlReservedWord(token.upper());
    if (!plainName && token.kind != TsqlToken::Kind::QuotedIdentifier)
        fail();
    return ucs2ToUtf8(take().text);
}

void TsqlTokenCursor::withOptions(const std::function<void()>& option)
{
    if (!takeWord(u"WITH"))
        return;
    do {
        option();
    } while (takeSymbol(u","));
}

void TsqlTokenCursor::expectEndOfBatch()
{
    takeSymbol(u";");
    if (!atEnd())
        fail();
}

void TsqlTokenCursor::fail() const
{
    const TsqlToken& at = (atEnd() && pos_ > 0) ? tokens_[pos_ - 1] : tokens_[pos_];
    throw TsqlSyntaxError(TsqlSyntaxError::Kind::UnexpectedToken, ucs2ToUtf8(at.text), at.line);
}

} // namespace quorvane::test
