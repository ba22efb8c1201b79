#include "CuttingProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

namespace quorvane::test {
namespace {

// A TDS packet: type, status (bit 0: the message's last packet), length
// (big-endian, header included), then four bytes more of header.
constexpr std::size_t kHeader = 8;
constexpr unsigned char kTabularResult = 0x04;
constexpr unsigned char kEndOfMessage = 0x01;
constexpr unsigned char kInfoToken = 0xAB;
constexpr unsigned char kErrorToken = 0xAA;

unsigned byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::size_t packetLength(std::string_view bytes) { return byteAt(bytes, 2) << 8 | byteAt(bytes, 3); }

// Where the server's message `number` ends in the packet (its INFO or ERROR
// token: the token, its length in two bytes, then the number in four), or
// 0 when it holds none.
std::size_t messageEnd(std::string_view packet, int number)
{
    for (std::size_t at = kHeader; at + 7 <= packet.size(); ++at) {
        const unsigned token = byteAt(packet, at);
        if (token != kInfoToken && token != kErrorToken)
            continue;
        const unsigned found = byteAt(packet, at + 3) | byteAt(packet, at + 4) << 8 | byteAt(packet, at + 5) << 16 |
                               byteAt(packet, at + 6) << 24;
        const std::size_t end = at + 3 + (byteAt(packet, at + 1) | byteAt(packet, at + 2) << 8);
        if (found == static_cast<unsigned>(number) && end <= packet.size())
            return end;
    }
    return 0;
}

// The text as a SQL batch carries it: UTF-16 little-endian (ASCII here).
std::string asBatchText(const std::string& text)
{
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

} // namespace

CuttingProxy::CuttingProxy(std::uint16_t serverPort, Cut cut)
    : serverPort_(serverPort), where_(std::move(cut)), listener_([this](int client, int stop) { relay(client, stop); })
{
}

CuttingProxy::~CuttingProxy() { listener_.stop(); }

std::string CuttingProxy::address() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

bool CuttingProxy::passServerPackets(int client, std::string& pending)
{
    while (pending.size() >= kHeader && pending.size() >= packetLength(pending)) {
        std::string packet = pending.substr(0, packetLength(pending));
        pending.erase(0, packet.size());
        const bool result = byteAt(packet, 0) == kTabularResult;
        const std::size_t end = result && where_.afterServerMessage != 0 && !cut_.load()
                                    ? messageEnd(packet, where_.afterServerMessage)
                                    : 0;
        if (end != 0) {
            // The packet ends after the message, and is no longer the last.
            packet.resize(end);
            packet[1] = static_cast<char>(byteAt(packet, 1) & ~kEndOfMessage);
            packet[2] = static_cast<char>(end >> 8);
            packet[3] = static_cast<char>(end & 0xFF);
            cut_ = true;
        }
        if (!sendAll(client, packet) || end != 0)
            return false;
    }
    return true;
}

// One connection: the client's bytes go to the server as they come, the
// server's whole packets to the client; ends at the cut, when either side
// closes, or when the proxy stops.
void CuttingProxy::relay(int client, int stop)
{
    const int server = connectToLoopback(serverPort_);
    if (server < 0) {
        close(client);
        return;
    }
    const std::string batchText =
        where_.afterClientSends.empty() ? std::string() : asBatchText(where_.afterClientSends);
    std::string sentLately;
    std::string pending;
    char buffer[16384];
    for (bool open = true; open;) {
        pollfd watch[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(watch, 3, -1) < 0 && errno != EINTR)
            break;
        if (watch[2].revents != 0)
            break;
        if (watch[0].revents != 0) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            open = n > 0 && sendAll(server, std::string_view(buffer, static_cast<std::size_t>(n)));
            if (open && !batchText.empty() && !cut_.load()) {
                sentLately.append(buffer, static_cast<std::size_t>(n));
                if (sentLately.find(batchText) != std::string::npos) {
                    cut_ = true;
                    open = false;
                } else if (sentLately.size() > batchText.size())
                    sentLately.erase(0, sentLately.size() - batchText.size());
            }
        }
        if (open && watch[1].revents != 0) {
            const ssize_t n = recv(server, buffer, sizeof buffer, 0);
            if (n > 0)
                pending.append(buffer, static_cast<std::size_t>(n));
            open = n > 0 && passServerPackets(client, pending);
        }
    }
    close(server);
    close(client);
}

} // namespace quorvane::test
