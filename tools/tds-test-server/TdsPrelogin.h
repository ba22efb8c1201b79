#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::test {

// The PRELOGIN exchange and its ENCRYPTION option.
class TdsPrelogin {
public:
    // Values of the ENCRYPTION option.
    static constexpr std::uint8_t kEncryptOff = 0x00; // only the login (client), or available (server)
    static constexpr std::uint8_t kEncryptOn = 0x01; // everything
    static constexpr std::uint8_t kEncryptNotSup = 0x02; // no TLS at all
    static constexpr std::uint8_t kEncryptReq = 0x03; // the server requires everything encrypted

    // What the server can do: no TLS, TLS on the client's request, or TLS
    // for every connection.
    enum class ServerEncryption { NotSupported, Available, Forced };

    // The server's answer to the client's `requested` value, as SQL Server
    // gives it: a server without a certificate answers "not supported"; one
    // that has one follows the client, except that a forcing server turns
    // "off" into "required".
    static std::uint8_t answer(std::uint8_t requested, ServerEncryption server);

    // Checks the client's option table is well formed and returns the
    // encryption byte it asked for (0 off, 1 on, 2 not supported, 3 required).
    static std::uint8_t requestedEncryption(std::string_view request);
    // The server's answer, the payload of a tabular-result message.
    static std::string reply(std::uint8_t encryption);
};

} // namespace quorvane::test
