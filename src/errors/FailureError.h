#pragma once

#include "errors/Failure.h"

#include <stdexcept>

namespace quorvane {

// What DatabaseError and GeneralError share: an exception that carries a
// failure's kind and facts, which callers decide on, and whose what() is the
// text the user reads, made from them by errorText and never looked into by
// code. Thrown only as one of those two, which handlers tell apart.
class FailureError : public std::runtime_error {
public:
    explicit FailureError(Failure failure);
    // For the kinds that need no facts ("Record locked.").
    explicit FailureError(ErrorKind kind);

    ErrorKind kind() const { return failure_.kind; }
    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

} // namespace quorvane
