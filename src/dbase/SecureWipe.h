#pragma once

#include <cstddef>

namespace quorvane {

// Overwrites memory that held a secret in a way the compiler may not drop as
// a dead store.
void secureWipe(void* data, std::size_t size) noexcept;

} // namespace quorvane
