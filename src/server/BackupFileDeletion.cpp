#include "server/BackupFileDeletion.h"

#include "server/BackupStatement.h"
#include "server/ServerConnection.h"

namespace quorvane {

std::string deleteBackupFileStatement(const std::string& path)
{
    return "EXECUTE master.dbo.xp_delete_file 0, " + unicodeLiteral(path);
}

void deleteBackupFile(ServerConnection& connection, const std::string& path, WorkMonitor& monitor)
{
    (void)connection.query(deleteBackupFileStatement(path), monitor);
}

} // namespace quorvane
