#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::test {

// The PRELOGIN exchange. This server never encrypts, so whatever the client
// asks for it answers "encryption not supported", and the login that follows
// travels in clear.
class TdsPrelogin {
public:
    // Checks the client's option table is well formed and returns the
    // encryption byte it asked for (0 off, 1 on, 2 not supported, 3 required).
    static std::uint8_t requestedEncryption(std::string_view request);
    // The server's answer, the payload of a tabular-result message.
    static std::string reply();
};

} // namespace quorvane::test
