#include "server/ServerFolders.h"

#include "server/ServerConnection.h"

namespace quorvane {

std::string defaultFoldersQuery()
{
    return "SELECT CAST(SERVERPROPERTY('InstanceDefaultDataPath') AS nvarchar(260)) AS data_folder, "
           "CAST(SERVERPROPERTY('InstanceDefaultLogPath') AS nvarchar(260)) AS log_folder";
}

DefaultFolders defaultFolders(ServerConnection& connection, WorkMonitor& monitor)
{
    const ServerConnection::Table table = connection.queryTable(defaultFoldersQuery(), monitor);
    if (table.rows.empty())
        return {};
    const ServerConnection::Row& row = table.rows.front();
    auto folder = [&](const char* column) {
        std::optional<std::string> value = table.value(row, column);
        return value && !value->empty() ? value : std::nullopt;
    };
    return {folder("data_folder"), folder("log_folder")};
}

} // namespace quorvane
