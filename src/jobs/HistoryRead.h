#pragma once

#include <string>

namespace quorvane {

// A read of what the server tells of a database's backups (see
// backupHistory): the latest of each kind, its recovery model. What the
// window shows beside the selected database.
struct HistoryRead {
    std::string database;

    bool operator==(const HistoryRead&) const = default;
};

} // namespace quorvane
