#include "DbLibResult.h"

namespace quorvane::test {

std::vector<DbLibMessage> DbLibResult::messages(int number) const
{
    std::vector<DbLibMessage> found;
    for (const DbLibMessage& message : serverMessages)
        if (message.number == number)
            found.push_back(message);
    return found;
}

bool DbLibResult::hasLibraryError(int number) const
{
    for (const DbLibMessage& error : libraryErrors)
        if (error.number == number)
            return true;
    return false;
}

} // namespace quorvane::test
