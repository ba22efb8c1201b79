#include "TdsListener.h"

#include "TdsSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quorvane::test {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::system_category(), what); }

// SQL Server numbers user sessions from 51.
std::uint16_t spidFor(std::uint64_t id) { return static_cast<std::uint16_t>(51 + id % 30000); }

int listeningSocket(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + address);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throwErrno("socket");
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 64) != 0) {
        int error = errno;
        ::close(fd);
        throw std::system_error(error, std::system_category(), "bind/listen on " + address);
    }
    return fd;
}

std::uint16_t boundPort(int fd)
{
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        throwErrno("getsockname");
    return ntohs(bound.sin_port);
}

} // namespace

TdsListener::TdsListener(const std::string& address, std::uint16_t port, std::size_t acceptLimit, TdsServerState& state)
    : state_(state), acceptLimit_(acceptLimit)
{
    listenFd_ = listeningSocket(address, port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        int error = errno;
        ::close(listenFd_);
        throw std::system_error(error, std::system_category(), "pipe");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    try {
        port_ = boundPort(listenFd_);
        state_.setSessionCloser([this](std::uint16_t spid) { stopReading(spid); });
        acceptor_ = std::thread([this] { acceptLoop(); });
    } catch (...) {
        ::close(listenFd_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw;
    }
}

TdsListener::~TdsListener()
{
    state_.setSessionCloser({});
    stop();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

// Closes the listening socket itself on the way out, so that from then on
// the kernel refuses new connections.
void TdsListener::acceptLoop()
{
    while (acceptOne()) {
    }
    ::close(listenFd_);
}

bool TdsListener::acceptOne()
{
    pollfd watch[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0)
        return errno == EINTR;
    if (watch[1].revents != 0)
        return false;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return true; // the client gave up already, or a transient shortage
    int on = 1;
    // Replies are small and the client waits for each: don't let Nagle hold them.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    state_.recordConnection();
    joinFinished();
    startConnection(fd);
    ++accepted_;
    return acceptLimit_ == 0 || accepted_ < acceptLimit_;
}

void TdsListener::startConnection(int fd)
{
    std::lock_guard lock(connectionsMutex_);
    std::uint64_t id = nextId_++;
    Connection& connection = connections_[id];
    connection.fd = fd;
    connection.thread = std::thread([this, id, fd] {
        TdsSession(fd, spidFor(id), state_).run();
        finishConnection(id);
    });
}

void TdsListener::finishConnection(std::uint64_t id)
{
    std::lock_guard lock(connectionsMutex_);
    Connection& connection = connections_.at(id);
    ::close(connection.fd);
    connection.fd = -1;
    connection.finished = true;
}

// Joins threads whose sessions ended, outside the lock they take to finish.
void TdsListener::joinFinished()
{
    std::vector<std::thread> done;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->second.finished) {
                done.push_back(std::move(it->second.thread));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& thread : done)
        thread.join();
}

std::size_t TdsListener::openConnections() const
{
    std::lock_guard lock(connectionsMutex_);
    std::size_t open = 0;
    for (const auto& [id, connection] : connections_)
        open += connection.finished ? 0 : 1;
    return open;
}

void TdsListener::stopListening()
{
    std::lock_guard control(controlMutex_);
    if (!acceptor_.joinable())
        return;
    char wake = 1;
    while (::write(wakeWrite_, &wake, 1) < 0 && errno == EINTR) {
    }
    acceptor_.join();
}

void TdsListener::shutdownAllLocked()
{
    for (auto& [id, connection] : connections_)
        if (!connection.finished)
            ::shutdown(connection.fd, SHUT_RDWR);
}

// The session's reads end; what it still has to say can go out.
void TdsListener::stopReading(std::uint16_t spid)
{
    std::lock_guard lock(connectionsMutex_);
    for (auto& [id, connection] : connections_)
        if (!connection.finished && spidFor(id) == spid)
            ::shutdown(connection.fd, SHUT_RD);
}

void TdsListener::dropConnections()
{
    std::lock_guard lock(connectionsMutex_);
    shutdownAllLocked();
}

void TdsListener::stop()
{
    stopListening();
    std::lock_guard control(controlMutex_);
    std::vector<std::thread> running;
    {
        std::lock_guard lock(connectionsMutex_);
        shutdownAllLocked();
        for (auto& [id, connection] : connections_)
            running.push_back(std::move(connection.thread));
    }
    for (std::thread& thread : running)
        if (thread.joinable())
            thread.join();
    std::lock_guard lock(connectionsMutex_);
    connections_.clear();
}

} // namespace quorvane::test
