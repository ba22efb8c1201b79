#include "server/DatabaseStates.h"

#include "server/ServerConnection.h"

namespace quorvane {

std::map<std::string, std::string> databaseStates(ServerConnection& connection, WorkMonitor& monitor)
{
    std::map<std::string, std::string> states;
    for (const ServerConnection::Row& row : connection.query("SELECT name, state_desc FROM sys.databases", monitor))
        if (row.size() >= 2 && row[0] && row[1])
            states[*row[0]] = *row[1];
    return states;
}

} // namespace quorvane
