#pragma once

#include "connections/Secret.h"
#include "errors/Failure.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct SavedConnection;

// Where and as whom a server connection logs in.
struct ServerLogin {
    // The server as the user wrote it: "host", "host:port",
    // "host\instance", or SQL Server's own "host,port".
    std::string host;
    // 0 for the default; used only where the host names no port or instance.
    int32_t port = 0;
    std::string user;
    Secret password;
    // A saved password that cannot be read here is not guessed at: the
    // login fails with this (kind UnreadablePassword) before anything is
    // sent to a server.
    std::optional<Failure> unreadablePassword;

    // The login of a saved connection; its password moves over.
    static ServerLogin of(SavedConnection saved);

    // The server's address as the library is handed it, in its spelling
    // ("host:port" for SQL Server's "host,port"): a port or an instance the
    // host names wins over the port; otherwise a port other than 0 follows
    // the host. An empty host names no server to give a port to, and a
    // number outside 1-65535 is no TCP port: the library's default then.
    std::string address() const;
};

} // namespace quorvane
