#pragma once

#include <string>

namespace quorvane {

// A read of every backup of a database the server recorded, for a restore
// to choose from (see backupSetsOf): what the window's restore dialog lists.
struct BackupSetsRead {
    std::string database;

    bool operator==(const BackupSetsRead&) const = default;
};

} // namespace quorvane
