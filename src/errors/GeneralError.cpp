#include "errors/GeneralError.h"

#include "errors/ErrorText.h"

#include <utility>

namespace quorvane {

GeneralError::GeneralError(Failure failure) : std::runtime_error(errorText(failure)), failure_(std::move(failure)) {}

GeneralError::GeneralError(ErrorKind kind) : GeneralError(Failure{.kind = kind}) {}

} // namespace quorvane
