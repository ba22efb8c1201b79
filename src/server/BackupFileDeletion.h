#pragma once

#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// Has the server delete the backup file `path` on its own machine, with the
// procedure its maintenance plans' cleanup runs:
//   EXECUTE master.dbo.xp_delete_file 0, N'path'
// File type 0 is backup files: the server deletes the file only when it
// reads as a backup (with a folder, an extension and a cut-off date instead
// of a file it sweeps a folder, which no job here asks of it). It needs a
// login of the sysadmin role. A path that is not there fails with 22049
// ("xp_delete_file() returned error 2, ..."); that and any other failure
// throw the server's DatabaseError.
void deleteBackupFile(ServerConnection& connection, const std::string& path, WorkMonitor& monitor);

// The statement, for the path given.
std::string deleteBackupFileStatement(const std::string& path);

} // namespace quorvane
