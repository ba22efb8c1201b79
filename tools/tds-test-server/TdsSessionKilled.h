#pragma once

#include <stdexcept>

namespace quorvane::test {

// KILL ended the session while it ran a request: SQL Server ends the reply
// with 596 at severity 21 and closes the connection.
class TdsSessionKilled : public std::runtime_error {
public:
    TdsSessionKilled() : std::runtime_error("session killed") {}
};

} // namespace quorvane::test
