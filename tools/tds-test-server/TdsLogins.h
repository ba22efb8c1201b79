#pragma once

#include "TdsTestServer.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// The server's logins (sys.server_principals): the configured ones at
// start, then as CREATE, ALTER and DROP LOGIN and ALTER SERVER ROLE change
// them. Names compare ignoring case; passwords exactly. Thread-safe.
class TdsLogins {
public:
    explicit TdsLogins(std::vector<TdsLogin> logins);

    std::optional<TdsLogin> find(const std::string& name) const;
    // False when one of that name exists.
    bool add(TdsLogin login);
    // Runs `change` on the login under the lock; false when there is none.
    bool change(const std::string& name, const std::function<void(TdsLogin&)>& change);
    bool remove(const std::string& name);

private:
    std::vector<TdsLogin>::iterator findLocked(const std::string& name);

    mutable std::mutex mutex_;
    std::vector<TdsLogin> logins_;
};

} // namespace quorvane::test
