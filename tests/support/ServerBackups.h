#pragma once

#include <string>
#include <vector>

namespace quorvane {
class ServerConnection;
class WorkMonitor;
} // namespace quorvane

namespace quorvane::test {

class TdsTestServer;
struct TdsTestServerOptions;

// A test server whose databases are `names`, in that order, its one login
// sa / secret.
TdsTestServerOptions serverWith(std::vector<std::string> names);

// A plain full backup of `database` to `path` as the window and the
// unattended run send it: with the server's progress every kProgressStep
// percent when someone listens to the monitor, without STATS otherwise.
void backUp(ServerConnection& connection, const std::string& database, const std::string& path, WorkMonitor& monitor);

// Logs in to `server` as its "sa", backs master up to `path` with nobody
// watching, and answers every batch the server received, in order.
std::vector<std::string> batchesOfAnUnwatchedBackup(const TdsTestServer& server, const std::string& path);

// The batches that back up or verify, in the order sent.
std::vector<std::string> backupBatches(const TdsTestServer& server);

// Today's local date, "YYYY-MM-DD", as {date} writes it.
std::string today();

} // namespace quorvane::test
