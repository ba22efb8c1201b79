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

std::vector<std::map<std::string, std::string>> DbLibResult::namedRows() const
{
    std::vector<std::map<std::string, std::string>> named;
    for (const auto& values : rows) {
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < values.size() && i < columnNames.size(); ++i)
            row[columnNames[i]] = values[i].value_or("NULL");
        named.push_back(std::move(row));
    }
    return named;
}

} // namespace quorvane::test
