#pragma once

#include <map>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// The state of each database of the server, by name, as sys.databases
// tells it ("ONLINE", "OFFLINE", "RESTORING", ...): a database that is not
// online cannot be backed up, and a run over every database says so
// instead of failing on it.
std::map<std::string, std::string> databaseStates(ServerConnection& connection, WorkMonitor& monitor);

} // namespace quorvane
