#include "server/ServerDatabases.h"

#include "server/ServerConnection.h"
#include "text/AsciiCase.h"

namespace quorvane {
namespace {

constexpr const char* kQuery = "SELECT name, database_id, state_desc, source_database_id, HAS_DBACCESS(name), "
                               "recovery_model_desc FROM sys.databases ORDER BY name";

int number(const std::optional<std::string>& value)
{
    try {
        return value ? std::stoi(*value) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

std::vector<ServerDatabase> serverDatabases(ServerConnection& connection, WorkMonitor& monitor)
{
    std::vector<ServerDatabase> databases;
    for (const ServerConnection::Row& row : connection.query(kQuery, monitor)) {
        if (row.size() < 6 || !row[0])
            continue;
        databases.push_back({.name = *row[0],
                             .id = number(row[1]),
                             .state = row[2].value_or(""),
                             .snapshot = row[3].has_value(),
                             // NULL: the server could not tell; the backup
                             // itself will say.
                             .accessible = !row[4] || number(row[4]) != 0,
                             .recoveryModel = row[5].value_or("")});
    }
    return databases;
}

std::optional<ServerDatabase> databaseNamed(const std::vector<ServerDatabase>& databases, const std::string& name)
{
    for (const ServerDatabase& database : databases)
        if (database.name == name)
            return database;
    for (const ServerDatabase& database : databases)
        if (sameIgnoringAsciiCase(database.name, name))
            return database;
    return std::nullopt;
}

bool keepsLogForBackups(const std::string& recoveryModel) { return recoveryModel != "SIMPLE"; }

} // namespace quorvane
