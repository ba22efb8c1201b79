#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One file of a backup restored elsewhere than where the backup names it:
// MOVE N'logical' TO N'physical'.
struct FileMove {
    std::string logicalName;
    std::string physicalName; // a path on the server's machine

    bool operator==(const FileMove&) const = default;
};

// What a restore asks of the server beyond taking the backup set as it is.
struct RestoreOptions {
    // The backup set's place in its file (FILE = n); a file written WITH
    // FORMAT holds one set, the first.
    int position = 1;
    // The files put where the restore wants them, so that they never take
    // another database's place.
    std::vector<FileMove> moves;
    // REPLACE: the database of that name, whatever it holds, gives way.
    bool replace = false;
    // RECOVERY, the server's default: the database comes online. Off
    // (NORECOVERY): it is left restoring, for the next backup of a chain.
    bool recovery = true;
    // STOPAT: the moment, in the server's local time ("YYYY-MM-DD
    // HH:MM:SS"), a log backup is restored up to.
    std::optional<std::string> stopAt;
    // CHECKSUM: every page's checksum is checked as it is read; asked only
    // of a backup taken with them.
    bool checksum = false;

    bool operator==(const RestoreOptions&) const = default;
};

} // namespace quorvane
