#pragma once

#include "SqlServerMessage.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvane::test {

// The client cancelled the running request (an ATTENTION message); the
// request stops and the reply is what the stopped request has to say (a
// backup reports that it was aborted), then a DONE with the attention flag.
class TdsAttentionReceived : public std::runtime_error {
public:
    explicit TdsAttentionReceived(std::vector<SqlServerMessage> reported = {})
        : std::runtime_error("attention received"), messages(std::move(reported))
    {
    }

    std::vector<SqlServerMessage> messages;
};

} // namespace quorvane::test
