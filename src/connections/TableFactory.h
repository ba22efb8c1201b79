#pragma once

#include <string>

namespace quorvane {

// Makes new, empty saved-connections tables.
class TableFactory {
public:
    // Writes `dir`/list.srv (dBase IV, language driver 0x57) with the
    // columns of SavedConnectionsSchema and its production index
    // `dir`/list.mdx holding the ordering tag, both readable by their owner
    // only. Refuses to overwrite an existing table.
    static void createEmpty(const std::string& dir);

private:
    static void syncFolder(const std::string& dir);
};

} // namespace quorvane
