#include "DelayingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <system_error>

namespace quorvane::test {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes the server sent, and when they may go on to the client.
struct Held {
    Clock::time_point due;
    std::string bytes;
};

} // namespace

DelayingProxy::DelayingProxy(std::uint16_t serverPort) : serverPort_(serverPort)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (listener_ < 0 || stop_ < 0)
        fail("proxy socket");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("proxy listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept(); });
}

DelayingProxy::~DelayingProxy()
{
    const std::uint64_t one = 1;
    static_cast<void>(write(stop_, &one, sizeof one));
    acceptor_.join();
    for (std::thread& relay : relays_)
        relay.join();
    close(listener_);
    close(stop_);
}

std::string DelayingProxy::address() const { return "127.0.0.1:" + std::to_string(port_); }

void DelayingProxy::setDelay(std::chrono::milliseconds delay) { delayMs_.store(delay.count()); }

void DelayingProxy::accept()
{
    for (;;) {
        pollfd watch[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(watch, 2, -1) < 0 && errno != EINTR)
            return;
        if (watch[1].revents != 0)
            return;
        if (watch[0].revents == 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(threadsMutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

// One connection: the client's bytes go to the server at once, the server's
// are held for the delay. Ends when either side closes (the server's last
// bytes still delivered) or the proxy stops.
void DelayingProxy::relay(int client)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(serverPort_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    std::deque<Held> held;
    bool serverOpen = true;
    char buffer[16384];
    for (;;) {
        int timeout = -1;
        if (!held.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        } else if (!serverOpen) {
            break;
        }
        pollfd watch[3] = {{client, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(watch, 3, timeout) < 0 && errno != EINTR)
            break;
        if (watch[2].revents != 0)
            break;
        if (watch[0].revents != 0) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(server, std::string(buffer, static_cast<std::size_t>(n))))
                break;
        }
        if (watch[1].revents != 0) {
            const ssize_t n = recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                serverOpen = false;
            else
                held.push_back({Clock::now() + std::chrono::milliseconds(delayMs_.load()),
                                std::string(buffer, static_cast<std::size_t>(n))});
        }
        while (!held.empty() && held.front().due <= Clock::now()) {
            if (!sendAll(client, held.front().bytes)) {
                held.clear();
                serverOpen = false;
                break;
            }
            held.pop_front();
        }
    }
    close(server);
    close(client);
}

} // namespace quorvane::test
