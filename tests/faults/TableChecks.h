#pragma once

#include "SavedRows.h"

#include <filesystem>
#include <vector>

namespace quorvane::test {

// A table with its index written by the independent reader's dBase
// component, owner-only as the program's own tables are.
void createOwnerOnlyTable(const std::filesystem::path& dir, const std::vector<TypedConnection>& rows);

// What a table must look like after a crash or a damaged index: it opens
// read-only without changing a byte and shows `before` or `after`; a writable
// opening shows the same rows and leaves the index whole, owner-only and in
// agreement with the independent reader, each entry under its record's key,
// with no half-built index beside it.
void expectReadableAndRepaired(const std::filesystem::path& dir, const std::vector<TypedConnection>& before,
                               const std::vector<TypedConnection>& after);

} // namespace quorvane::test
