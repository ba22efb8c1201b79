#pragma once

#include <cstdint>
#include <string>

namespace quorvane::test {

// A result-set column as COLMETADATA describes it.
struct TdsColumn {
    // IntN holds tinyint, smallint, int or bigint by its maxBytes (1, 2, 4,
    // 8); NumericN is numeric(precision, 0); Guid is uniqueidentifier.
    enum class Type { NVarChar, VarChar, Char, IntN, DateTimeN, BitN, NumericN, Guid, VarBinary };

    std::string name;
    Type type = Type::IntN;
    std::uint16_t maxBytes = 4; // NVarChar counts bytes: nvarchar(128) is 256; DateTimeN is 8
    bool nullable = false;
    std::uint8_t precision = 0; // of NumericN
};

// A numeric(p, 0) value that is never negative: LSNs, sizes.
struct TdsNumeric {
    std::uint64_t value = 0;
};

} // namespace quorvane::test
