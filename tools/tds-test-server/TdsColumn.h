#pragma once

#include <cstdint>
#include <string>

namespace quorvane::test {

// A result-set column as COLMETADATA describes it.
struct TdsColumn {
    enum class Type { NVarChar, VarChar, IntN, DateTimeN };

    std::string name;
    Type type = Type::IntN;
    std::uint16_t maxBytes = 4; // NVarChar counts bytes: nvarchar(128) is 256; DateTimeN is 8
    bool nullable = false;
};

} // namespace quorvane::test
