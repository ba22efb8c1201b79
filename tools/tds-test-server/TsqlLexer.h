#pragma once

#include "TsqlToken.h"

#include <string_view>
#include <vector>

namespace quorvane::test {

// Splits a batch into tokens the way SQL Server's parser sees them: whitespace
// and comments ("-- ..." to the end of the line, nested "/* ... */") separate
// tokens and vanish; quotes and brackets are undone. Throws TsqlSyntaxError
// when the batch ends inside a quote or a comment.
class TsqlLexer {
public:
    TsqlLexer(std::u16string_view text, bool quotedIdentifier);

    // All tokens, the last one of kind End.
    static std::vector<TsqlToken> tokenize(std::u16string_view text, bool quotedIdentifier);

    TsqlToken next();

private:
    char16_t peek(std::size_t ahead = 0) const;
    char16_t take();
    void skipBlanksAndComments();
    void skipBlockComment();
    TsqlToken delimited(char16_t open, TsqlToken::Kind kind);
    TsqlToken word();
    TsqlToken number();
    TsqlToken variable();
    TsqlToken symbol();
    TsqlToken make(TsqlToken::Kind kind, std::u16string text) const;

    std::u16string_view text_;
    bool quotedIdentifier_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int tokenLine_ = 1;
};

} // namespace quorvane::test
