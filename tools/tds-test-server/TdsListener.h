#pragma once

#include "TdsServerState.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quorvane::test {

// The sockets and threads: one thread accepts, each connection gets a thread
// running a TdsSession. The connection registry is the only place client
// sockets are closed, under its lock, so shutting them down from another
// thread never hits a descriptor number that was already reused.
class TdsListener {
public:
    // Binds and starts accepting; throws std::system_error on failure.
    TdsListener(const std::string& address, std::uint16_t port, std::size_t acceptLimit, TdsServerState& state);
    ~TdsListener();
    TdsListener(const TdsListener&) = delete;
    TdsListener& operator=(const TdsListener&) = delete;

    std::uint16_t port() const { return port_; }
    std::size_t openConnections() const;

    void stopListening();
    void dropConnections();
    void stopReading(std::uint16_t spid);
    void stop();

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        bool finished = false;
    };

    void acceptLoop();
    bool acceptOne();
    void startConnection(int fd);
    void finishConnection(std::uint64_t id);
    void joinFinished();
    void shutdownAllLocked();

    TdsServerState& state_;
    const std::size_t acceptLimit_;
    int listenFd_ = -1; // owned by the accepting thread once it runs
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::size_t accepted_ = 0;
    std::thread acceptor_;
    std::mutex controlMutex_; // serialises stopListening() and stop()

    mutable std::mutex connectionsMutex_;
    std::map<std::uint64_t, Connection> connections_;
    std::uint64_t nextId_ = 0;
};

} // namespace quorvane::test
