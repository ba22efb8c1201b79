#pragma once

#include "connections/SavedConnection.h"

#include <optional>
#include <string>

namespace quorvane {

// The one saved connection a run without a window needs: the row a lookup
// of its description makes current in the table opened for reading only,
// as SavedConnectionsTable's open() and lookupByDescription() find it.
//
// A whole description (no star) is looked for through the table's index
// first, so that the cost does not grow with the table: the header, the
// index's blocks on the way to the description's key and the records listed
// under it are read, each checked as opening checks it, and nothing else.
// Whatever that cannot settle is left to open() and lookupByDescription()
// on the whole table, which then answer, failures included, exactly as
// before: a pattern, no usable index, a damaged block on the way, an entry
// whose record is deleted or gives another key, a row that is not found.
class SavedConnectionLookup {
public:
    // The row found, none when the lookup finds none; the failures of
    // opening and of reading the row found.
    static std::optional<SavedConnection> find(const std::string& tablePath, const std::string& description);

private:
    static std::optional<SavedConnection> throughIndex(const std::string& tablePath, const std::string& description);
};

} // namespace quorvane
