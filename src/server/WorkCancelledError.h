#pragma once

#include "errors/DatabaseError.h"

namespace quorvane {

// Server work that stopped because its watcher asked for a cancel (see
// WorkMonitor), not because anything failed. A DatabaseError, so that every
// handler of server failures still meets it; a window that asked for the
// cancel tells it apart by its type and says so in its own words.
class WorkCancelledError : public DatabaseError {
public:
    WorkCancelledError() : DatabaseError("The operation was cancelled.") {}
};

} // namespace quorvane
