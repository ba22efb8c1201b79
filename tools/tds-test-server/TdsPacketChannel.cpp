#include "TdsPacketChannel.h"

#include "TdsByteWriter.h"
#include "TdsConnectionClosed.h"
#include "TdsProtocolError.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace quorvane::test {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kEndOfMessage = 0x01;
// Far beyond anything Quorvane sends; stops a broken client from eating memory.
constexpr std::size_t kMaxMessage = 64u * 1024 * 1024;

} // namespace

TdsPacketChannel::TdsPacketChannel(int fd, std::uint16_t spid) : fd_(fd), spid_(spid) {}

TdsPacketChannel::~TdsPacketChannel() { SSL_free(tls_); }

std::size_t TdsPacketChannel::receiveSome(char* into, std::size_t count)
{
    for (;;) {
        ssize_t got = ::recv(fd_, into, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw TdsConnectionClosed();
        return static_cast<std::size_t>(got);
    }
}

void TdsPacketChannel::sendAll(std::string_view bytes)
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

// What TLS wrote into its outgoing buffer since last asked.
std::string TdsPacketChannel::tlsOutput(ssl_st* tls)
{
    std::string bytes;
    BIO* out = SSL_get_wbio(tls);
    char chunk[16384];
    for (int got; (got = BIO_read(out, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
}

void TdsPacketChannel::readExactly(char* into, std::size_t count)
{
    while (count > 0) {
        if (tls_ == nullptr) {
            std::size_t got = receiveSome(into, count);
            into += got;
            count -= got;
            continue;
        }
        int got = SSL_read(tls_, into, static_cast<int>(std::min<std::size_t>(count, 1 << 20)));
        if (got > 0) {
            into += got;
            count -= static_cast<std::size_t>(got);
            continue;
        }
        if (SSL_get_error(tls_, got) != SSL_ERROR_WANT_READ)
            throw TdsConnectionClosed();
        sendAll(tlsOutput(tls_));
        char record[16384];
        std::size_t arrived = receiveSome(record, sizeof record);
        BIO_write(SSL_get_rbio(tls_), record, static_cast<int>(arrived));
    }
}

void TdsPacketChannel::writeAll(std::string_view bytes)
{
    if (tls_ == nullptr)
        return sendAll(bytes);
    // Into memory: the write takes everything at once.
    if (!bytes.empty() && SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size())) <= 0)
        throw TdsConnectionClosed();
    sendAll(tlsOutput(tls_));
}

// Until the handshake is done its records travel in PRELOGIN messages,
// in clear TDS packets.
void TdsPacketChannel::startTls(ssl_ctx_st* context) { handshake(context, true); }

void TdsPacketChannel::startTlsFirst(ssl_ctx_st* context) { handshake(context, false); }

void TdsPacketChannel::handshake(ssl_ctx_st* context, bool inPrelogin)
{
    struct Handshake {
        SSL* tls;
        ~Handshake() { SSL_free(tls); }
    } handshake{SSL_new(context)};
    SSL* tls = handshake.tls;
    if (tls == nullptr)
        throw TdsProtocolError("TLS cannot be started");
    SSL_set_bio(tls, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_accept_state(tls);
    for (;;) {
        int done = SSL_do_handshake(tls);
        std::string flight = tlsOutput(tls);
        if (!flight.empty() && inPrelogin)
            send(TdsMessage::kPrelogin, flight);
        else if (!flight.empty())
            sendAll(flight);
        if (done == 1)
            break;
        if (SSL_get_error(tls, done) != SSL_ERROR_WANT_READ)
            throw TdsProtocolError("TLS handshake failed");
        const std::string records = inPrelogin ? preloginPayload() : someBytes();
        BIO_write(SSL_get_rbio(tls), records.data(), static_cast<int>(records.size()));
    }
    tls_ = std::exchange(handshake.tls, nullptr);
}

std::string TdsPacketChannel::preloginPayload()
{
    TdsMessage message = read();
    if (message.type != TdsMessage::kPrelogin)
        throw TdsProtocolError("expected the TLS handshake in a PRELOGIN message");
    return message.payload;
}

std::string TdsPacketChannel::someBytes()
{
    char record[16384];
    return std::string(record, receiveSome(record, sizeof record));
}

bool TdsPacketChannel::startsWithTls() const
{
    unsigned char first = 0;
    ssize_t got = 0;
    do {
        got = ::recv(fd_, &first, 1, MSG_PEEK);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        throw TdsConnectionClosed();
    return first == 0x16;
}

void TdsPacketChannel::stopTls()
{
    SSL_free(tls_);
    tls_ = nullptr;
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

void TdsPacketChannel::send(std::uint8_t type, std::string_view payload) { sendPackets(type, payload, true); }

void TdsPacketChannel::sendPart(std::uint8_t type, std::string_view payload)
{
    if (!payload.empty())
        sendPackets(type, payload, false);
}

void TdsPacketChannel::sendPackets(std::uint8_t type, std::string_view payload, bool ends)
{
    std::size_t room = packetSize_ - kHeaderSize;
    do {
        std::size_t chunk = std::min(room, payload.size());
        bool last = chunk == payload.size();
        TdsByteWriter packet;
        packet.u8(type);
        packet.u8(last && ends ? kEndOfMessage : 0);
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
    if (tls_ != nullptr && (SSL_pending(tls_) > 0 || BIO_ctrl_pending(SSL_get_rbio(tls_)) > 0))
        return true;
    pollfd entry{fd_, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready != 0;
    }
}

} // namespace quorvane::test
