#pragma once

#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// Has the server drop `database` and its files (DROP DATABASE [name]), a
// database left restoring too. The server's refusal throws its
// DatabaseError.
void dropDatabase(ServerConnection& connection, const std::string& database, WorkMonitor& monitor);

} // namespace quorvane
