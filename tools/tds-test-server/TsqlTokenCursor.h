#pragma once

#include "TsqlToken.h"

#include <string_view>
#include <vector>

namespace quorvane::test {

// Walks a token list for a recursive-descent reader and raises syntax errors
// that name the token SQL Server would name.
class TsqlTokenCursor {
public:
    explicit TsqlTokenCursor(std::vector<TsqlToken> tokens);

    const TsqlToken& peek() const { return tokens_[pos_]; }
    const TsqlToken& take();
    bool atEnd() const { return peek().kind == TsqlToken::Kind::End; }

    // Takes the next token if it is this keyword / symbol.
    bool takeWord(std::u16string_view upperKeyword);
    bool takeSymbol(std::u16string_view symbol);
    // Takes the next token, which must be this keyword / symbol / kind.
    void expectWord(std::u16string_view upperKeyword);
    void expectSymbol(std::u16string_view symbol);
    const TsqlToken& expect(TsqlToken::Kind kind);

    // Throws a syntax error at the next token. At the end of the batch SQL
    // Server names the last token it read instead, and so does this.
    [[noreturn]] void fail() const;

private:
    std::vector<TsqlToken> tokens_;
    std::size_t pos_ = 0;
};

} // namespace quorvane::test
