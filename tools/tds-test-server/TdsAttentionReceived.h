#pragma once

#include "SqlServerMessage.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvane::test {

// The client cancelled the running request (an ATTENTION message); the
// request stops, its reply ends with what the stopped request has to say (a
// backup reports that it was aborted), and the acknowledgment follows as a
// message of its own. A request with nothing to say (a listing that sent no
// row yet) is answered with the acknowledgment alone.
class TdsAttentionReceived : public std::runtime_error {
public:
    explicit TdsAttentionReceived(std::vector<SqlServerMessage> reported = {})
        : std::runtime_error("attention received"), messages(std::move(reported))
    {
    }

    std::vector<SqlServerMessage> messages;
};

} // namespace quorvane::test
