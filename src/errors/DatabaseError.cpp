#include "errors/DatabaseError.h"

#include "errors/ErrorText.h"

#include <utility>

namespace quorvane {

DatabaseError::DatabaseError(Failure failure) : std::runtime_error(errorText(failure)), failure_(std::move(failure)) {}

DatabaseError::DatabaseError(ErrorKind kind) : DatabaseError(Failure{.kind = kind}) {}

} // namespace quorvane
