#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// One database as sys.databases describes it: what a run over every
// database needs to decide whether it can be backed up at all, and to say
// why not. sp_databases is no guide there: it leaves out every database that
// is not online or that the login may not open, without a word.
struct ServerDatabase {
    std::string name;
    // The server's own id: 2 is tempdb, whatever a user database is called.
    int id = 0;
    // "ONLINE", "OFFLINE", "RESTORING", ...
    std::string state;
    // A snapshot of another database (source_database_id): read-only, and
    // the server refuses to back it up.
    bool snapshot = false;
    // HAS_DBACCESS: whether this login may open it.
    bool accessible = true;
    // "FULL", "SIMPLE", "BULK_LOGGED".
    std::string recoveryModel;

    bool operator==(const ServerDatabase&) const = default;
};

// The database id the server gives tempdb, made afresh at each start.
inline constexpr int kTempdbId = 2;

// Every database of the server that sys.databases shows this login, in name
// order.
std::vector<ServerDatabase> serverDatabases(ServerConnection& connection, WorkMonitor& monitor);

// The entry of `databases` for `name`: its exact name, or else a name that
// differs from it only in ASCII capitals (the server's default collation
// ignores case); nothing when there is none.
std::optional<ServerDatabase> databaseNamed(const std::vector<ServerDatabase>& databases, const std::string& name);

// Whether the server keeps the log of a database in `recoveryModel` for log
// backups: in every model but SIMPLE, where it truncates the log at each
// checkpoint. A model not known is given the benefit of the doubt: the
// server decides.
bool keepsLogForBackups(const std::string& recoveryModel);

} // namespace quorvane
