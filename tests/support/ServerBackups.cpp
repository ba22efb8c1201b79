#include "ServerBackups.h"

#include "TdsTestServer.h"

#include "server/BackupRequest.h"
#include "server/BackupRun.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

#include <ctime>

namespace quorvane::test {

TdsTestServerOptions serverWith(std::vector<std::string> names)
{
    TdsTestServerOptions options;
    for (std::string& name : names)
        options.databases.push_back({std::move(name)});
    return options;
}

void backUp(ServerConnection& connection, const std::string& database, const std::string& path, WorkMonitor& monitor)
{
    const int step = monitor.progress ? kProgressStep : 0;
    runBackup(connection, BackupRequest(BackupTarget(database, path), BackupKind::Full, {}, step), monitor);
}

std::vector<std::string> batchesOfAnUnwatchedBackup(const TdsTestServer& server, const std::string& path)
{
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    ServerConnection connection;
    connection.apply({server.address(), 0, "sa", Secret("secret"), {}});
    backUp(connection, "master", path, unattended);
    return server.batches();
}

std::vector<std::string> backupBatches(const TdsTestServer& server)
{
    std::vector<std::string> found;
    for (const std::string& batch : server.batches())
        if (batch.rfind("BACKUP", 0) == 0 || batch.rfind("RESTORE", 0) == 0)
            found.push_back(batch);
    return found;
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace quorvane::test
