#include "errors/DatabaseError.h"

namespace quorvane {

DatabaseError::DatabaseError(const std::string& message) : std::runtime_error(message) {}

} // namespace quorvane
