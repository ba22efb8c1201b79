#pragma once

#include "ProxyListener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace quorvane::test {

// A TCP proxy on a loopback port in front of a server, whose answers reach
// the client late: what the server sends is handed on `delay` after it
// arrived, in order, while what the client sends goes through at once. A
// slow link, for tests of what arrives after the client has acted.
class DelayingProxy {
public:
    // Forwards each connection to 127.0.0.1:`serverPort`.
    explicit DelayingProxy(std::uint16_t serverPort);
    // Stops listening, closes every connection and joins its threads.
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // "127.0.0.1:PORT", for the client.
    std::string address() const;
    // The delay of what the server sends from now on (0 at first).
    void setDelay(std::chrono::milliseconds delay);

private:
    void relay(int client, int stop);

    const std::uint16_t serverPort_;
    std::atomic<std::chrono::milliseconds::rep> delayMs_{0};
    ProxyListener listener_;
};

} // namespace quorvane::test
