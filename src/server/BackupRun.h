#pragma once

#include "server/BackupOptions.h"

#include <functional>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// One backup as both kinds of run take it: the server writes `database` to
// `path` with `options` and, with options.verify, reads the file back on the
// same connection. `verifying` is called (on the calling thread) between
// the two, for whoever shows which of them runs.
//
// Without options this is exactly ServerConnection::backup. A backup that
// fails throws the server's DatabaseError as it comes; one that was written
// but does not read back throws a DatabaseError of kind VerificationFailed
// with the server's lines. With someone listening to the monitor's progress
// the server reports the backup's every 5 percent, as the plain backup does.
void runBackup(ServerConnection& connection, const std::string& database, const std::string& path,
               const BackupOptions& options, WorkMonitor& monitor, const std::function<void()>& verifying = {});

} // namespace quorvane
