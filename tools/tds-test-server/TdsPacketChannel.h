#pragma once

#include "TdsMessage.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace quorvane::test {

// Frames messages into TDS packets over a connected socket, and back. Does
// not own the socket: whoever accepted it closes it.
class TdsPacketChannel {
public:
    TdsPacketChannel(int fd, std::uint16_t spid);

    // Blocks for a whole message. Throws TdsConnectionClosed when the peer
    // (or a shutdown from another thread) ends the stream, TdsProtocolError
    // on a malformed packet.
    TdsMessage read();
    // Sends `payload` as one message, split to the negotiated packet size.
    void send(std::uint8_t type, std::string_view payload);
    // True when something arrived (or the stream ended) within `timeout`.
    bool waitReadable(std::chrono::milliseconds timeout) const;

    void setPacketSize(std::uint32_t size) { packetSize_ = size; }
    std::uint32_t packetSize() const { return packetSize_; }

private:
    void readExactly(char* into, std::size_t count);
    void writeAll(std::string_view bytes);

    int fd_;
    std::uint16_t spid_;
    std::uint32_t packetSize_ = 4096;
    std::uint8_t nextPacketId_ = 1;
};

} // namespace quorvane::test
