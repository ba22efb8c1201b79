#include "RawTdsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

constexpr std::uint8_t kSqlBatch = 0x01;
constexpr std::uint8_t kAttention = 0x06;
constexpr std::uint8_t kLogin7 = 0x10;
constexpr std::uint8_t kEndOfMessage = 0x01;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kLoginFixedPart = 94;
constexpr int kReadTimeoutMs = 120000;

void putU16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void putU32(std::string& out, std::uint32_t value)
{
    putU16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    putU16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string ucs2(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
        putU16(out, static_cast<unsigned char>(c));
    return out;
}

// LOGIN7 hides the password by swapping each byte's nibbles and XORing 0xA5.
std::string scrambled(std::string bytes)
{
    for (char& c : bytes) {
        auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(static_cast<unsigned char>(((b << 4) | (b >> 4)) ^ 0xA5));
    }
    return bytes;
}

// The fixed part names each variable field by offset and length in
// characters; only the user name and password are filled in, every other
// field is empty and points at the end of the fixed part.
std::string login7(const std::string& user, const std::string& password)
{
    const std::string userText = ucs2(user);
    const std::string passwordText = scrambled(ucs2(password));
    std::string out;
    putU32(out, static_cast<std::uint32_t>(kLoginFixedPart + userText.size() + passwordText.size()));
    putU32(out, 0x74000004); // TDS 7.4
    putU32(out, 4096); // packet size
    putU32(out, 0); // client program version
    putU32(out, 0); // client process id
    putU32(out, 0); // connection id
    out += '\xE0'; // option flags 1: the usual ones of a client
    out += '\x03'; // option flags 2: ODBC on, language fatal
    out += '\0'; // type flags
    out += '\0'; // option flags 3
    putU32(out, 0); // time zone
    putU32(out, 0x0409); // LCID
    const auto empty = static_cast<std::uint16_t>(kLoginFixedPart);
    putU16(out, empty); // host name
    putU16(out, 0);
    putU16(out, empty); // user name
    putU16(out, static_cast<std::uint16_t>(user.size()));
    putU16(out, static_cast<std::uint16_t>(kLoginFixedPart + userText.size())); // password
    putU16(out, static_cast<std::uint16_t>(password.size()));
    for (int field = 0; field < 6; ++field) { // app, server, extension, library, language, database
        putU16(out, empty);
        putU16(out, 0);
    }
    out.append(6, '\0'); // client id
    for (int field = 0; field < 3; ++field) { // SSPI, attach file, change password
        putU16(out, empty);
        putU16(out, 0);
    }
    putU32(out, 0); // long SSPI length
    return out + userText + passwordText;
}

} // namespace

RawTdsClient::RawTdsClient(std::uint16_t port, const std::string& user, const std::string& password)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot connect");
    }
    sendMessage(kLogin7, login7(user, password));
    Message reply = readMessage();
    // LOGINACK (0xAD) is in the reply only when the login succeeded.
    if (reply.payload.find('\xAD') == std::string::npos) {
        ::close(fd_);
        throw std::runtime_error("login not acknowledged");
    }
}

RawTdsClient::~RawTdsClient() { ::close(fd_); }

// From TDS 7.2 on a batch starts with ALL_HEADERS: here only the
// transaction descriptor header, as for a session with no transaction.
void RawTdsClient::sendBatch(const std::string& asciiSql)
{
    std::string payload;
    putU32(payload, 22); // ALL_HEADERS total length
    putU32(payload, 18); // this header's length
    putU16(payload, 2); // transaction descriptor
    payload.append(8, '\0');
    putU32(payload, 1); // outstanding requests
    sendMessage(kSqlBatch, payload + ucs2(asciiSql));
}

void RawTdsClient::sendAttention() { sendMessage(kAttention, {}); }

void RawTdsClient::sendMessage(std::uint8_t type, std::string_view payload)
{
    std::string packet;
    packet += static_cast<char>(type);
    packet += static_cast<char>(kEndOfMessage);
    const auto length = static_cast<std::uint16_t>(kHeader + payload.size());
    packet += static_cast<char>(length >> 8);
    packet += static_cast<char>(length & 0xFF);
    packet.append("\0\0\1\0", 4); // SPID, packet id 1, window
    packet += payload;
    for (std::string_view rest = packet; !rest.empty();) {
        ssize_t sent = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            throw std::runtime_error("send failed");
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void RawTdsClient::readExactly(char* into, std::size_t count)
{
    while (count > 0) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, kReadTimeoutMs) <= 0)
            throw std::runtime_error("no answer from the server");
        ssize_t got = ::recv(fd_, into, count, 0);
        if (got <= 0)
            throw std::runtime_error("connection closed");
        into += got;
        count -= static_cast<std::size_t>(got);
    }
}

RawTdsClient::Packet RawTdsClient::readPacket()
{
    unsigned char header[kHeader];
    readExactly(reinterpret_cast<char*>(header), kHeader);
    const std::size_t length = (std::size_t{header[2]} << 8) | header[3];
    if (length < kHeader)
        throw std::runtime_error("packet shorter than its header");
    Packet packet{header[0], (header[1] & kEndOfMessage) != 0, std::string(length - kHeader, '\0')};
    readExactly(packet.payload.data(), packet.payload.size());
    return packet;
}

RawTdsClient::Message RawTdsClient::readMessage()
{
    Message message;
    for (;;) {
        Packet packet = readPacket();
        message.type = packet.type;
        message.payload += packet.payload;
        if (packet.endsMessage)
            return message;
    }
}

// INFO (0xAB) and ERROR (0xAA) carry a two-byte length; DONE (0xFD) is
// twelve bytes after its token (TDS 7.2 on), its status first.
int RawTdsClient::lastDoneStatus(std::string_view tokens)
{
    int status = -1;
    for (std::size_t at = 0; at < tokens.size();) {
        const auto token = static_cast<unsigned char>(tokens[at]);
        if ((token == 0xAA || token == 0xAB) && at + 3 <= tokens.size()) {
            at += 3 + (static_cast<unsigned char>(tokens[at + 1]) | static_cast<unsigned char>(tokens[at + 2]) << 8);
        } else if (token == 0xFD && at + 13 <= tokens.size()) {
            status = static_cast<unsigned char>(tokens[at + 1]) | static_cast<unsigned char>(tokens[at + 2]) << 8;
            at += 13;
        } else {
            return -2; // a token this reader does not know
        }
    }
    return status;
}

} // namespace quorvane::test
