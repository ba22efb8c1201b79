#pragma once

#include "errors/DatabaseError.h"

namespace quorvane {

// A saved password that cannot be undone here: a value protected under
// another key (another user, another machine), for another host or user, or
// damaged; or a key that cannot be used. Its message says what to do (enter
// the password again, mend the key file); the stored value is left as it is
// and nothing is sent to a server with it.
class UnreadablePasswordError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace quorvane
