#pragma once

#include "TsqlToken.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::test {

// Walks a token list for a recursive-descent reader and raises syntax errors
// that name the token SQL Server would name.
class TsqlTokenCursor {
public:
    explicit TsqlTokenCursor(std::vector<TsqlToken> tokens);

    const TsqlToken& peek() const { return tokens_[pos_]; }
    // The token `ahead` places after the next one (0: the next one); End past
    // the last.
    const TsqlToken& peekAhead(std::size_t ahead) const;
    const TsqlToken& take();
    bool atEnd() const { return peek().kind == TsqlToken::Kind::End; }

    // Takes the next token if it is this keyword / symbol.
    bool takeWord(std::u16string_view upperKeyword);
    bool takeSymbol(std::u16string_view symbol);
    // Takes the next token, which must be this keyword / symbol / kind.
    void expectWord(std::u16string_view upperKeyword);
    void expectSymbol(std::u16string_view symbol);
    const TsqlToken& expect(TsqlToken::Kind kind);
    // Takes each of `tokens` in turn: a keyword or name in upper case
    // (compared ignoring case) or a symbol.
    void expectSequence(std::initializer_list<std::u16string_view> tokens);

    // Whether the statement at the cursor is a SELECT whose first FROM names
    // this table, e.g. {u"SYS", u".", u"DATABASES"}; looks only.
    bool selectsFrom(std::initializer_list<std::u16string_view> table) const;
    // A name: a regular identifier that is not a reserved keyword, or a
    // delimited one ([..], or ".." under QUOTED_IDENTIFIER ON); UTF-8.
    std::string expectName();
    // [WITH <option>[, <option>...]]: `option` reads each one.
    void withOptions(const std::function<void()>& option);
    // After the one statement a batch may hold: an optional ";", then nothing.
    void expectEndOfBatch();

    // Throws a syntax error at the next token. At the end of the batch SQL
    // Server names the last token it read instead, and so does this.
    [[noreturn]] void fail() const;

private:
    std::vector<TsqlToken> tokens_;
    std::size_t pos_ = 0;
};

} // namespace quorvane::test
