#pragma once

#include "TdsMessage.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace quorvane::test {

// Frames messages into TDS packets over a connected socket, and back. Does
// not own the socket: whoever accepted it closes it.
//
// TLS as SQL Server speaks it: the handshake travels inside PRELOGIN
// messages; once it is done, TLS records travel on the socket itself and the
// TDS packets inside them. The records go through memory buffers, so every
// byte still leaves through send() with MSG_NOSIGNAL.
class TdsPacketChannel {
public:
    TdsPacketChannel(int fd, std::uint16_t spid);
    ~TdsPacketChannel();
    TdsPacketChannel(const TdsPacketChannel&) = delete;
    TdsPacketChannel& operator=(const TdsPacketChannel&) = delete;

    // Answers the client's TLS handshake, carried in PRELOGIN messages, and
    // encrypts everything after it. Throws TdsProtocolError when the
    // handshake fails, TdsConnectionClosed when the client gives up on it.
    void startTls(ssl_ctx_st* context);
    // TDS 8.0: the TLS handshake on the socket itself, from its first byte,
    // before any TDS packet (see TdsTlsContext::offerTds8).
    void startTlsFirst(ssl_ctx_st* context);
    // Whether the client's first byte opens a TLS handshake record, as a
    // TDS 8.0 client's does (a TDS 7.x one starts with a PRELOGIN packet).
    bool startsWithTls() const;
    // Back to clear text, as after a login that alone was encrypted.
    void stopTls();
    bool encrypted() const { return tls_ != nullptr; }

    // Blocks for a whole message. Throws TdsConnectionClosed when the peer
    // (or a shutdown from another thread) ends the stream, TdsProtocolError
    // on a malformed packet.
    TdsMessage read();
    // Sends `payload` as one message, split to the negotiated packet size.
    void send(std::uint8_t type, std::string_view payload);
    // Sends `payload` at once as the start of a message the next send()
    // ends: packets without the end-of-message flag, so a client reads
    // what a long request reports (a backup's progress) while it runs.
    void sendPart(std::uint8_t type, std::string_view payload);
    // True when something arrived (or the stream ended) within `timeout`.
    bool waitReadable(std::chrono::milliseconds timeout) const;

    void setPacketSize(std::uint32_t size) { packetSize_ = size; }
    // The session's id (@@SPID), as the packet headers carry it.
    std::uint16_t spid() const { return spid_; }
    std::uint32_t packetSize() const { return packetSize_; }

private:
    void handshake(ssl_ctx_st* context, bool inPrelogin);
    std::string preloginPayload();
    std::string someBytes();
    void sendPackets(std::uint8_t type, std::string_view payload, bool ends);
    void readExactly(char* into, std::size_t count);
    void writeAll(std::string_view bytes);
    std::size_t receiveSome(char* into, std::size_t count);
    void sendAll(std::string_view bytes);
    static std::string tlsOutput(ssl_st* tls);

    ssl_st* tls_ = nullptr;

    int fd_;
    std::uint16_t spid_;
    std::uint32_t packetSize_ = 4096;
    std::uint8_t nextPacketId_ = 1;
};

} // namespace quorvane::test
