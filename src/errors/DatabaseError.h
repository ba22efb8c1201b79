#pragma once

#include "errors/Failure.h"

#include <stdexcept>
#include <string>

namespace quorvane {

// A failure of the saved-connections table or of the server connection. It
// carries the failure's kind and facts, which callers decide on; what() is
// the text the user reads ("Record locked.", the server's lines joined by
// CR LF, ...), made from them by errorText and never looked into by code.
//
//   throw DatabaseError(ErrorKind::RecordLocked);
//   throw DatabaseError({.kind = ErrorKind::Io, .file = path, .step = FileStep::WriteIndex, .systemError = errno});
//   catch (const DatabaseError& e) { if (e.kind() != ErrorKind::DamagedIndex) throw; ... }
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(Failure failure);
    // For the kinds that need no facts ("Record locked.").
    explicit DatabaseError(ErrorKind kind);

    ErrorKind kind() const { return failure_.kind; }
    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

} // namespace quorvane
