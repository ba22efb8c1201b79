#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::fuzz {

// A second, deliberately simple reading of a dBase IV production index and
// its table, written apart from the program's own index code so that the
// fuzzer can check what that code wrote: every entry of the tag with the key
// it stores, and the key each record should have.

struct IndexEntry {
    uint32_t record = 0;
    std::string key;
};

struct TagEntries {
    std::string expression;
    uint16_t keyLength = 0;
    std::vector<IndexEntry> entries; // in the tree's order, leaves left to right
};

// The entries of the tag `tagName` (compared without regard to ASCII case),
// or nothing when the file does not hold a tree that can be walked (the
// fuzzer then has nothing to compare).
std::optional<TagEntries> readTagEntries(std::string_view mdx, std::string_view tagName);

// The key of each record of the table (1-based; index 0 unused), made from
// the tag's expression (a field, or UPPER of a field) and key length, and
// whether the record is deleted; nothing when the expression names no field.
struct RecordKey {
    std::string key;
    bool deleted = false;
};
std::optional<std::vector<RecordKey>> recordKeys(std::string_view table, const TagEntries& tag);

// Why the tag's entries do not match the live records one to one with the
// same keys in key order; empty when they do.
std::string entriesDisagree(const TagEntries& tag, const std::vector<RecordKey>& records);

} // namespace quorvane::fuzz
