#pragma once

#include "TsqlToken.h"

#include <string>

namespace quorvane::test {

// The value of a string literal as SQL Server takes it.
class TsqlStringLiteral {
public:
    // UTF-8. A '...' literal is varchar: SQL Server converts it to the code
    // page of the database's collation (here the default Latin1_General, code
    // page 1252), and each character that code page lacks becomes "?" (a
    // character outside the BMP, two UTF-16 units, becomes "??"). N'...'
    // keeps every character.
    static std::string value(const TsqlToken& literal);
};

} // namespace quorvane::test
