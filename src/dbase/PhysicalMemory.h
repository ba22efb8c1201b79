#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// The machine's memory in bytes, when the system tells.
std::optional<std::uint64_t> physicalMemoryBytes();

} // namespace quorvane
