#pragma once

#include "errors/DatabaseError.h"

namespace quorvane {

// A stored password in protected form that cannot be undone here (another
// machine's key, a damaged value). Its message names the saved connection and
// asks for the password again; the stored value is left as it is.
class UnreadablePasswordError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace quorvane
