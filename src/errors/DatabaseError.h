#pragma once

#include "errors/FailureError.h"

namespace quorvane {

// A failure of the saved-connections table or of the server connection
// ("Record locked.", the server's lines joined by CR LF, ...).
//
//   throw DatabaseError(ErrorKind::RecordLocked);
//   throw DatabaseError({.kind = ErrorKind::Io, .file = path, .step = FileStep::WriteIndex, .systemError = errno});
//   catch (const DatabaseError& e) { if (e.kind() != ErrorKind::DamagedIndex) throw; ... }
class DatabaseError : public FailureError {
public:
    using FailureError::FailureError;
};

} // namespace quorvane
