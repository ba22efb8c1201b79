#include "TdsPacketChannel.h"

#include "TdsByteWriter.h"
#include "TdsConnectionClosed.h"
#include "TdsProtocolError.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace quorvane::test {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kEndOfMessage = 0x01;
// Far beyond anything Quorvane sends; stops a broken client from eating memory.
constexpr std::size_t kMaxMessage = 64u * 1024 * 1024;

} // namespace

TdsPacketChannel::TdsPacketChannel(int fd, std::uint16_t spid) : fd_(fd), spid_(spid) {}

void TdsPacketChannel::readExactly(char* into, std::size_t count)
{
    while (count > 0) {
        ssize_t got = ::recv(fd_, into, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw TdsConnectionClosed();
        into += got;
        count -= static_cast<std::size_t>(got);
    }
}

void TdsPacketChannel::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a client that hung up must not kill the test process.
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw TdsConnectionClosed();
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

TdsMessage TdsPacketChannel::read()
{
    TdsMessage message;
    for (bool first = true;; first = false) {
        unsigned char header[kHeaderSize];
        readExactly(reinterpret_cast<char*>(header), kHeaderSize);
        std::size_t length = (std::size_t{header[2]} << 8) | header[3];
        if (length < kHeaderSize)
            throw TdsProtocolError("packet shorter than its header");
        if (first)
            message.type = header[0];
        else if (header[0] != message.type)
            throw TdsProtocolError("packet type changed inside a message");
        std::size_t old = message.payload.size();
        if (old + length > kMaxMessage)
            throw TdsProtocolError("message too large");
        message.payload.resize(old + length - kHeaderSize);
        readExactly(message.payload.data() + old, length - kHeaderSize);
        if (header[1] & kEndOfMessage)
            return message;
    }
}

void TdsPacketChannel::send(std::uint8_t type, std::string_view payload)
{
    std::size_t room = packetSize_ - kHeaderSize;
    do {
        std::size_t chunk = std::min(room, payload.size());
        bool last = chunk == payload.size();
        TdsByteWriter packet;
        packet.u8(type);
        packet.u8(last ? kEndOfMessage : 0);
        packet.u16Be(static_cast<std::uint32_t>(chunk + kHeaderSize));
        packet.u16Be(spid_);
        packet.u8(nextPacketId_++);
        packet.u8(0);
        packet.bytes(payload.substr(0, chunk));
        writeAll(packet.data());
        payload.remove_prefix(chunk);
        if (last)
            return;
    } while (true);
}

bool TdsPacketChannel::waitReadable(std::chrono::milliseconds timeout) const
{
    pollfd entry{fd_, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready != 0;
    }
}

} // namespace quorvane::test
