#include "DelayingProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace quorvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes the server sent, and when they may go on to the client.
struct Held {
    Clock::time_point due;
    std::string bytes;
};

} // namespace

DelayingProxy::DelayingProxy(std::uint16_t serverPort)
    : serverPort_(serverPort), listener_([this](int client, int stop) { relay(client, stop); })
{
}

DelayingProxy::~DelayingProxy() { listener_.stop(); }

std::string DelayingProxy::address() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

void DelayingProxy::setDelay(std::chrono::milliseconds delay) { delayMs_.store(delay.count()); }

// One connection: the client's bytes go to the server at once, the server's
// are held for the delay. Ends when either side closes (the server's last
// bytes still delivered) or the proxy stops.
void DelayingProxy::relay(int client, int stop)
{
    const int server = connectToLoopback(serverPort_);
    if (server < 0) {
        close(client);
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
        pollfd watch[3] = {{client, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}, {stop, POLLIN, 0}};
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
