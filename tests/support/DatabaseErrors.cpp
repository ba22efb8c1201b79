#include "DatabaseErrors.h"

#include "errors/DatabaseError.h"

namespace quorvane::test {

std::string databaseErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return "";
}

} // namespace quorvane::test
