#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::test {

// What the test proxies share: a listening socket on a loopback port that
// hands each connection it accepts to `relay`, on a thread of its own, until
// it is stopped. `relay` gets the client's socket (its own to close) and an
// event that becomes readable when the listener stops, to poll beside it.
class ProxyListener {
public:
    explicit ProxyListener(std::function<void(int client, int stop)> relay);
    // Stops (see stop()).
    ~ProxyListener();
    ProxyListener(const ProxyListener&) = delete;
    ProxyListener& operator=(const ProxyListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Stops accepting, tells every relay to end and joins them. Idempotent;
    // an owner whose relays use its members calls it before they go.
    void stop();

private:
    void accept();

    std::function<void(int, int)> relay_;
    int listener_ = -1;
    int stop_ = -1;
    std::uint16_t port_ = 0;
    bool stopped_ = false;
    std::mutex threadsMutex_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

// A new connection to 127.0.0.1:`port`, or -1.
int connectToLoopback(std::uint16_t port);

// Sends all of `bytes`; false when the peer is gone.
bool sendAll(int fd, std::string_view bytes);

} // namespace quorvane::test
