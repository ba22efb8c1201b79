#pragma once

#include <functional>
#include <string>

namespace quorvane::test {

// The message of the DatabaseError that `action` throws, exactly as the user
// would read it; "" when it throws none. Any other exception passes through.
std::string databaseErrorOf(const std::function<void()>& action);

} // namespace quorvane::test
