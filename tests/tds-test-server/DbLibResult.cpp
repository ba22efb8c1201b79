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

std::vector<int> DbLibResult::numbers() const
{
    std::vector<int> out;
    for (const DbLibMessage& message : serverMessages)
        out.push_back(message.number);
    return out;
}

std::vector<std::string> DbLibResult::firstColumn() const
{
    std::vector<std::string> values;
    for (const auto& row : rows)
        values.push_back(row.at(0).value_or("NULL"));
    return values;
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
