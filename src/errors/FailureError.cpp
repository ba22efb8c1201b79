#include "errors/FailureError.h"

#include "errors/ErrorText.h"

#include <utility>

namespace quorvane {

FailureError::FailureError(Failure failure) : std::runtime_error(errorText(failure)), failure_(std::move(failure)) {}

FailureError::FailureError(ErrorKind kind) : FailureError(Failure{.kind = kind}) {}

} // namespace quorvane
