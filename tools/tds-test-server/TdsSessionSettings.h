#pragma once

#include <cstdint>
#include <string>

namespace quorvane::test {

// Per-connection state that statements read and change.
struct TdsSessionSettings {
    std::uint32_t tdsVersion = 0x74000004;
    std::string database = "master";
    // DB-Library sessions start with QUOTED_IDENTIFIER OFF; clients turn it on.
    bool quotedIdentifier = false;
    std::uint64_t rowCount = 0; // @@ROWCOUNT
    std::string login; // the login's name, as the server knows it
    // A member of sysadmin; otherwise a login with public's rights only.
    bool sysadmin = true;
    std::string language = "us_english"; // @@LANGUAGE: us_english or Italiano
};

} // namespace quorvane::test
