#pragma once

#include "errors/DatabaseError.h"

namespace quorvane {

// An index file that cannot be read as an index: cut short, a block outside
// the file, keys out of order, a tag that moved away. The index is derived
// from the table, so the table code treats this like an index that disagrees
// with its records (it orders the rows itself, and a writer rebuilds the
// index); only when it reaches a user does it read as a database error naming
// the file.
class DamagedIndexError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace quorvane
