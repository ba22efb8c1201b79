#pragma once

#include <stdexcept>

namespace quorvane::test {

// The peer closed the connection, or the server shut it down.
class TdsConnectionClosed : public std::runtime_error {
public:
    TdsConnectionClosed() : std::runtime_error("connection closed") {}
};

} // namespace quorvane::test
