#include "errors/GeneralError.h"

namespace quorvane {

GeneralError::GeneralError(const std::string& message) : std::runtime_error(message) {}

} // namespace quorvane
