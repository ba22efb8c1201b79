#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// A failure that is not a database error: the file-system failures of opening
// the table ("Open: file not found: ...", "Unable to open file ..."). Handlers
// that catch database errors only let it pass.
class GeneralError : public std::runtime_error {
public:
    explicit GeneralError(const std::string& message);
};

} // namespace quorvane
