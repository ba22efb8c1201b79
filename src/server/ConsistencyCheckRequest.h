#pragma once

#include "server/ServerStatement.h"

#include <string>
#include <utility>

namespace quorvane {

// The server's check of a whole database, every page and structure:
// DBCC CHECKDB ([name]) WITH NO_INFOMSGS. A sound database answers nothing;
// one that is not sends an error for each fault it found (8939, 8928, ...),
// which come back as the statement's DatabaseError, then its counts. No
// message says it has finished: a cancel that reaches it stops it.
class ConsistencyCheckRequest {
public:
    explicit ConsistencyCheckRequest(std::string database) : database_(std::move(database)) {}

    const std::string& database() const { return database_; }
    ServerStatement statement() const;

private:
    std::string database_;
};

} // namespace quorvane
