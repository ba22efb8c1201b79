#pragma once

#include "errors/FailureError.h"

namespace quorvane {

// A failure that is not a database error: the file-system failures of opening
// or making the table ("Open: file not found: ...", "Unable to open file ...").
// Handlers that catch database errors only let it pass.
class GeneralError : public FailureError {
public:
    using FailureError::FailureError;
};

} // namespace quorvane
