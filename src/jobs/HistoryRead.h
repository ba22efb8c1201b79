#pragma once

#include "server/BackupKind.h"

#include <string>

namespace quorvane {

// A read of the server's own record of a database's latest backup of a
// kind (see lastBackup): what the window shows under its backup button.
struct HistoryRead {
    std::string database;
    BackupKind kind = BackupKind::Full;

    bool operator==(const HistoryRead&) const = default;
};

} // namespace quorvane
