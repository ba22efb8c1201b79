#include "server/DatabaseStates.h"

#include "server/ServerConnection.h"
#include "text/AsciiCase.h"

namespace quorvane {

std::map<std::string, DatabaseState> databaseStates(ServerConnection& connection, WorkMonitor& monitor)
{
    std::map<std::string, DatabaseState> states;
    for (const ServerConnection::Row& row :
         connection.query("SELECT name, state_desc, recovery_model_desc FROM sys.databases", monitor))
        if (row.size() >= 3 && row[0] && row[1])
            states[*row[0]] = {*row[1], row[2].value_or("")};
    return states;
}

std::optional<DatabaseState> stateOf(const std::map<std::string, DatabaseState>& states, const std::string& database)
{
    if (const auto exact = states.find(database); exact != states.end())
        return exact->second;
    for (const auto& [name, state] : states)
        if (sameIgnoringAsciiCase(name, database))
            return state;
    return std::nullopt;
}

bool keepsLogForBackups(const std::string& recoveryModel) { return recoveryModel != "SIMPLE"; }

} // namespace quorvane
