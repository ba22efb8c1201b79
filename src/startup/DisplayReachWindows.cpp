#include "startup/DisplayReach.h"

namespace quorvane {

// A Windows session always has a desktop to open windows on.
std::optional<std::string> DisplayReach::problem() { return std::nullopt; }

} // namespace quorvane
