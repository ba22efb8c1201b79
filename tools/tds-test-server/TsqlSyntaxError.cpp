#include "TsqlSyntaxError.h"

namespace quorvane::test {

TsqlSyntaxError::TsqlSyntaxError(Kind kind, std::string token, int line)
    : std::runtime_error("Incorrect syntax near '" + token + "' (line " + std::to_string(line) + ")"), kind_(kind),
      token_(std::move(token)), line_(line)
{
}

} // namespace quorvane::test
