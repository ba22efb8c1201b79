#pragma once

#include <optional>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// Where the server puts a new database's files unless told otherwise, as
// it names the folders on its own machine (SERVERPROPERTY's
// InstanceDefaultDataPath and InstanceDefaultLogPath, usually with a
// separator at the end). Nothing where the server does not say: servers
// before SQL Server 2012 know neither.
struct DefaultFolders {
    std::optional<std::string> data;
    std::optional<std::string> log;
};

DefaultFolders defaultFolders(ServerConnection& connection, WorkMonitor& monitor);

// The query: each property as nvarchar, since what SERVERPROPERTY gives is
// a sql_variant, which DB-Library does not read.
std::string defaultFoldersQuery();

} // namespace quorvane
