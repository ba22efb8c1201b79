#pragma once

#include "errors/DatabaseError.h"

namespace quorvane {

// An index file this user may not open (another user's, owner-only, say).
// The index is derived from the table, so a reader orders the rows itself,
// as for a damaged index; a writer cannot keep it right and reports this,
// whose message names the file, why, and whose the file is.
class IndexAccessError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace quorvane
