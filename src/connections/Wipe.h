#pragma once

#include <sodium.h>

#include <string>

namespace quorvane {

// Overwrites a password (or any secret) held in clear, its whole buffer
// included, before the string lets go of it: freed memory would otherwise
// keep it until reused, and a core file could show it.
inline void wipe(std::string& secret)
{
    // Filling the spare capacity too reaches what a longer value left there.
    secret.resize(secret.capacity());
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace quorvane
