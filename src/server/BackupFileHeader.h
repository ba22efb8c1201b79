#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// One backup set a backup file holds, as the server reads it from the
// file's own header (RESTORE HEADERONLY): the file says what it is,
// whatever the history says of it.
struct BackupSetHeader {
    int type = 0; // BackupType (see headerType)
    std::string database;
    std::string finished; // "YYYY-MM-DD HH:MM:SS", the server's local time
    std::string firstLsn; // decimal text
    std::string lastLsn;
};

// The sets in the file `path` on the server's machine, in their order; nothing
// when the server cannot open the file (it is gone) or reads no backup in it.
// Any other refusal (a login that may not read headers), a broken connection
// or a cancel throws its DatabaseError.
std::optional<std::vector<BackupSetHeader>> backupFileHeader(ServerConnection& connection, const std::string& path,
                                                             WorkMonitor& monitor);

// The statement: RESTORE HEADERONLY FROM DISK = N'path'.
std::string backupFileHeaderStatement(const std::string& path);

} // namespace quorvane
