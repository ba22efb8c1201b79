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
    // Goes to the library as the server's name ("host", "host:port",
    // "host\instance", or SQL Server's own "host,port").
    std::string host;
    // Kept with the saved connection; the address comes from the host alone.
    int32_t port = 0;
    std::string user;
    Secret password;
    // A saved password that cannot be read here is not guessed at: the
    // login fails with this (kind UnreadablePassword) before anything is
    // sent to a server.
    std::optional<Failure> unreadablePassword;

    // The login of a saved connection; its password moves over.
    static ServerLogin of(SavedConnection saved);
};

} // namespace quorvane
