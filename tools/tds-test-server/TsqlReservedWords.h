#pragma once

#include <string_view>

namespace quorvane::test {

// SQL Server's reserved keywords: these cannot stand as a name unless
// delimited. `upperWord` must already be upper case.
bool isTsqlReservedWord(std::u16string_view upperWord);

} // namespace quorvane::test
