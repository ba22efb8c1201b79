#pragma once

#include "errors/Failure.h"

#include <stdexcept>
#include <string>

namespace quorvane {

// A failure that is not a database error: the file-system failures of opening
// or making the table ("Open: file not found: ...", "Unable to open file ...").
// Handlers that catch database errors only let it pass. Like DatabaseError it
// carries a kind and facts, and its text is made from them (errorText).
class GeneralError : public std::runtime_error {
public:
    explicit GeneralError(Failure failure);
    // For the kinds that need no facts.
    explicit GeneralError(ErrorKind kind);

    ErrorKind kind() const { return failure_.kind; }
    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

} // namespace quorvane
