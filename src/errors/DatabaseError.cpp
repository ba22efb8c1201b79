#include "errors/DatabaseError.h"

#include "errors/ErrorText.h"

#include <utility>

namespace quorvane {

DatabaseError::DatabaseError(Failure failure) : std::runtime_error(errorText(failure)), failure_(std::move(failure)) {}

DatabaseError::DatabaseError(ErrorKind kind, std::string detail)
    : DatabaseError(Failure{.kind = kind, .detail = std::move(detail)})
{
}

} // namespace quorvane
