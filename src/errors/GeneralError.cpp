#include "errors/GeneralError.h"

#include "errors/ErrorText.h"

#include <utility>

namespace quorvane {

GeneralError::GeneralError(Failure failure) : std::runtime_error(errorText(failure)), failure_(std::move(failure)) {}

GeneralError::GeneralError(ErrorKind kind, std::string detail)
    : GeneralError(Failure{.kind = kind, .detail = std::move(detail)})
{
}

} // namespace quorvane
