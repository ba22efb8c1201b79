#include "server/DatabaseDrop.h"

#include "server/RestoreStatement.h"
#include "server/ServerConnection.h"

namespace quorvane {

void dropDatabase(ServerConnection& connection, const std::string& database, WorkMonitor& monitor)
{
    connection.query(dropStatement(database), monitor);
}

} // namespace quorvane
