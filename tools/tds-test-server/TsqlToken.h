#pragma once

#include <string>
#include <string_view>

namespace quorvane::test {

// One lexical unit of a T-SQL batch.
struct TsqlToken {
    enum class Kind {
        Word, // regular identifier or keyword, as written
        QuotedIdentifier, // [..] or ".." with the delimiters and doubled closers removed
        String, // '..' / N'..' (or ".." with QUOTED_IDENTIFIER OFF), unescaped
        Number, // digits, as written
        Variable, // @name or @@name, as written
        Symbol, // punctuation or operator, as written
        End, // nothing left
    };

    Kind kind = Kind::End;
    std::u16string text;
    bool national = false; // N'..'
    int line = 1;

    // A Word equal to `upperKeyword` ignoring ASCII case.
    bool isWord(std::u16string_view upperKeyword) const;
    bool isSymbol(std::u16string_view symbol) const;
    // The word in upper case (ASCII letters only; the rest unchanged).
    std::u16string upper() const;
};

} // namespace quorvane::test
