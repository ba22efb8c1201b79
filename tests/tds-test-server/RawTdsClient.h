#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::test {

// A TDS client written from the protocol alone, on a plain socket: it logs in
// (LOGIN7, TDS 7.4, no PRELOGIN, no encryption) and then sends and reads
// whole messages, so a test sees where the server puts each end-of-message,
// which no client library shows.
class RawTdsClient {
public:
    struct Packet {
        std::uint8_t type = 0;
        bool endsMessage = false;
        std::string payload; // header removed
    };
    struct Message {
        std::uint8_t type = 0;
        std::string payload; // the token stream, packet headers removed
    };

    // Connects to 127.0.0.1:port and logs in; throws std::runtime_error when
    // the login is not acknowledged.
    RawTdsClient(std::uint16_t port, const std::string& user, const std::string& password);
    ~RawTdsClient();
    RawTdsClient(const RawTdsClient&) = delete;
    RawTdsClient& operator=(const RawTdsClient&) = delete;

    void sendBatch(const std::string& asciiSql);
    void sendAttention();
    // Throws std::runtime_error when nothing arrives within two minutes.
    Packet readPacket();
    // One whole message, up to the packet with the end-of-message flag.
    Message readMessage();

    // The status of the last DONE token in a token stream of INFO, ERROR and
    // DONE tokens (what a backup's reply holds); -1 when there is none.
    static int lastDoneStatus(std::string_view tokens);

private:
    void sendMessage(std::uint8_t type, std::string_view payload);
    void readExactly(char* into, std::size_t count);

    int fd_ = -1;
};

} // namespace quorvane::test
