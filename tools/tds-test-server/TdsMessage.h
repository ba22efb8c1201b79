#pragma once

#include <cstdint>
#include <string>

namespace quorvane::test {

// A whole TDS message: the payloads of its packets joined.
struct TdsMessage {
    // Packet types this server deals with.
    static constexpr std::uint8_t kSqlBatch = 0x01;
    static constexpr std::uint8_t kRpc = 0x03;
    static constexpr std::uint8_t kTabularResult = 0x04;
    static constexpr std::uint8_t kAttention = 0x06;
    static constexpr std::uint8_t kLogin7 = 0x10;
    static constexpr std::uint8_t kPrelogin = 0x12;

    std::uint8_t type = 0;
    std::string payload;
};

} // namespace quorvane::test
