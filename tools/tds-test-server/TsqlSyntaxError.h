#pragma once

#include <stdexcept>
#include <string>

namespace quorvane::test {

// A batch T-SQL would reject. `token()` (UTF-8) is what SQL Server names in
// error 102 ("Incorrect syntax near '<token>'."); `line()` counts from 1.
class TsqlSyntaxError : public std::runtime_error {
public:
    enum class Kind {
        UnexpectedToken, // 102 alone
        UnclosedQuote, // the batch ended inside '...', N'...', [...] or "...": 105, then 102
        UnclosedComment, // the batch ended inside /* ... */: 113
    };

    TsqlSyntaxError(Kind kind, std::string token, int line);

    Kind kind() const { return kind_; }
    const std::string& token() const { return token_; }
    int line() const { return line_; }

private:
    Kind kind_;
    std::string token_;
    int line_;
};

} // namespace quorvane::test
