#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// A failure of the saved-connections table or of the server connection. Its
// message is exactly the text the user reads ("Record locked.", the server's
// lines joined by CR LF, ...): nothing is formatted later.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message);
};

} // namespace quorvane
