#pragma once

#include "dbase/BytePattern.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The index key expressions this program can evaluate: a bare field name, or
// UPPER() of one. Anything else makes the tag unusable (the caller then treats
// it like a missing tag).
class KeyExpression {
public:
    // nullopt when the expression is not one we evaluate, or names no field
    // of `fieldNames` (compared without regard to case).
    static std::optional<KeyExpression> parse(std::string_view expression, const std::vector<std::string>& fieldNames);

    const std::string& fieldName() const { return field_; }

    // The key for a record whose field holds `fieldBytes` (the field's raw,
    // blank-padded bytes), padded or cut to `keyLength` bytes.
    std::string evaluate(std::string_view fieldBytes, std::size_t keyLength) const;
    // Whether `key` is what evaluate() gives for `fieldBytes` at key.size()
    // bytes; compares in place, for checking a whole index against its table.
    bool gives(std::string_view fieldBytes, std::string_view key) const;
    // The keys of `keyLength` bytes that evaluate() gives for the field
    // values `values` holds.
    BytePattern keys(const BytePattern& values, std::size_t keyLength) const;

private:
    char keyByte(char c) const;

    std::string field_;
    bool upper_ = false;
};

} // namespace quorvane
