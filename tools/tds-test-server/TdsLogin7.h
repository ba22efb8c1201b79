#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::test {

// The fields of a LOGIN7 message this server looks at, decoded to UTF-8.
struct TdsLogin7 {
    std::uint32_t tdsVersion = 0; // e.g. 0x74000004
    std::uint32_t packetSize = 0; // 0: the client leaves it to the server
    std::string hostName;
    std::string user;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string libraryName;
    std::string language;
    std::string database;

    // Throws TdsProtocolError when the message is malformed.
    static TdsLogin7 parse(std::string_view payload);
    // Undoes the password scrambling: every byte had its nibbles swapped and
    // was then XORed with 0xA5.
    static std::string unscramblePassword(std::string_view scrambled);
};

} // namespace quorvane::test
