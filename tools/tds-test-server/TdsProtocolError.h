#pragma once

#include <stdexcept>

namespace quorvane::test {

// The client sent something this server cannot make sense of; the connection
// is dropped, as SQL Server does with a malformed stream.
class TdsProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorvane::test
