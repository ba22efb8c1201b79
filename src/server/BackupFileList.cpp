#include "server/BackupFileList.h"

#include "server/RestoreStatement.h"
#include "server/ServerConnection.h"

namespace quorvane {

std::vector<BackedUpFile> backupFileList(ServerConnection& connection, const std::string& path, int position,
                                         WorkMonitor& monitor)
{
    const ServerConnection::Table table = connection.queryTable(fileListQuery(path, position), monitor);
    std::vector<BackedUpFile> files;
    for (const ServerConnection::Row& row : table.rows) {
        BackedUpFile file;
        file.logicalName = table.value(row, "LogicalName").value_or("");
        file.physicalName = table.value(row, "PhysicalName").value_or("");
        const std::string type = table.value(row, "Type").value_or("D");
        file.type = type.empty() ? 'D' : type.front();
        file.fileId = std::stoll(table.value(row, "FileID").value_or("0"));
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace quorvane
