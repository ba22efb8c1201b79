#pragma once

#include "server/BackupKind.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// What RESTORE HEADERONLY tells of one backup set in a file.
struct BackupSetInFile {
    // FILE = n of a restore of it.
    int position = 1;
    // The database it was taken of, by its name then.
    std::string database;
    // Nothing: a backup of files or filegroups, which no whole restore takes.
    std::optional<BackupKind> kind;
    bool checksums = false;
};

// The backup sets in `path` (a file on the server's machine), in their
// order. The server's refusal (no such file, no backup, a damaged one)
// throws its DatabaseError.
std::vector<BackupSetInFile> backupHeaders(ServerConnection& connection, const std::string& path, WorkMonitor& monitor);

} // namespace quorvane
