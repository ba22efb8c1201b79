#pragma once

#include <map>
#include <optional>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// A database as sys.databases tells it, in the server's own words.
struct DatabaseState {
    // state_desc: "ONLINE", "OFFLINE", "RESTORING", ... A database that is
    // not online cannot be backed up, and a run over every database says
    // so instead of failing on it.
    std::string state;
    // recovery_model_desc: "FULL", "BULK_LOGGED" or "SIMPLE". In SIMPLE the
    // server truncates the log at each checkpoint, so there is no log to
    // back up.
    std::string recoveryModel;

    bool operator==(const DatabaseState&) const = default;
};

// The state and recovery model of each database of the server, by name.
std::map<std::string, DatabaseState> databaseStates(ServerConnection& connection, WorkMonitor& monitor);

// The entry of `states` for `database`: its exact name, or else a name that
// differs from it only in ASCII capitals (the server's default collation
// ignores case); nothing when there is none.
std::optional<DatabaseState> stateOf(const std::map<std::string, DatabaseState>& states, const std::string& database);

// Whether the server keeps the log of a database in `recoveryModel` for log
// backups: in every model but SIMPLE. A model not known is given the
// benefit of the doubt: the server decides.
bool keepsLogForBackups(const std::string& recoveryModel);

} // namespace quorvane
