#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// One file of the database a backup set holds, as RESTORE FILELISTONLY
// names it.
struct BackedUpFile {
    std::string logicalName;
    // Where the database had it, on the server's machine.
    std::string physicalName;
    // D a data file, L the log, F a full-text catalog, S FILESTREAM data.
    char type = 'D';
    // Unique within the database; the primary data file is 1.
    std::int64_t fileId = 0;

    bool isLog() const { return type == 'L'; }
};

// The files of the backup set at `position` in `path` (a file on the
// server's machine), in the server's order. The server's refusal (no such
// file, no backup) throws its DatabaseError.
std::vector<BackedUpFile> backupFileList(ServerConnection& connection, const std::string& path, int position,
                                         WorkMonitor& monitor);

} // namespace quorvane
