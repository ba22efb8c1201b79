#pragma once

#include <string>

namespace quorvane {

// Makes new, empty saved-connections tables.
class TableFactory {
public:
    // Widths of the text columns; pass holds a protected password of at
    // least 128 bytes (the protected form of n bytes takes about 4n/3 + 60).
    static constexpr int kDescrWidth = 50;
    static constexpr int kHostWidth = 60;
    static constexpr int kPortWidth = 9;
    static constexpr int kUserWidth = 40;
    static constexpr int kPassWidth = 254;
    static constexpr int kDatabaseWidth = 40;
    static constexpr int kDbtypeWidth = 10;

    // Writes `dir`/list.srv (dBase IV, language driver 0x57) with its
    // production index `dir`/list.mdx holding the tag DESCR on DESCR, both
    // readable by their owner only. Refuses to overwrite an existing table.
    static void createEmpty(const std::string& dir);

private:
    static void syncFolder(const std::string& dir);
};

} // namespace quorvane
