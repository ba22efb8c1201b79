#pragma once

#include "connections/Secret.h"
#include "errors/Failure.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// One saved connection, as a row of list.srv holds it, the password in
// clear. Move-only, as its password is.
struct SavedConnection {
    std::string descr;
    // Host name, or host\instance, or host:port / host,port.
    std::string host;
    // 0 stands for the default port.
    int32_t port = 0;
    std::string user;
    Secret pass;
    // Carried, never used.
    std::string database;
    std::string dbtype;
    // Set when the stored password cannot be undone here (pass is empty
    // then): whoever would log in with it reports this instead, as a
    // DatabaseError of kind UnreadablePassword.
    std::optional<Failure> unreadablePass;
};

} // namespace quorvane
