#include "ProxyListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvane::test {
namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

ProxyListener::ProxyListener(std::function<void(int client, int stop)> relay) : relay_(std::move(relay))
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

ProxyListener::~ProxyListener()
{
    stop();
    close(listener_);
    close(stop_);
}

void ProxyListener::stop()
{
    if (std::exchange(stopped_, true))
        return;
    const std::uint64_t one = 1;
    static_cast<void>(write(stop_, &one, sizeof one));
    acceptor_.join();
    for (std::thread& relay : relays_)
        relay.join();
}

void ProxyListener::accept()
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
        relays_.emplace_back([this, client] { relay_(client, stop_); });
    }
}

int connectToLoopback(std::uint16_t port)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return server;
    if (server >= 0)
        close(server);
    return -1;
}

bool sendAll(int fd, std::string_view bytes)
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

} // namespace quorvane::test
