#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// A file name or value as messages show it: in double quotes.
inline std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

} // namespace quorvane
