#pragma once

#include <stdexcept>

namespace quorvane::test {

// The client cancelled the running request (an ATTENTION message); the
// request stops and the reply is a DONE with the attention flag only.
class TdsAttentionReceived : public std::runtime_error {
public:
    TdsAttentionReceived() : std::runtime_error("attention received") {}
};

} // namespace quorvane::test
