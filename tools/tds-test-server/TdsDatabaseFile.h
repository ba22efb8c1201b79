#pragma once

#include <cstdint>
#include <string>

namespace quorvane::test {

// One file of a database (sys.master_files), as a backup set lists it too.
struct TdsDatabaseFile {
    std::string logicalName;
    std::string physicalName;
    char type = 'D'; // D data, L log
    std::uint32_t pages = 0;
};

} // namespace quorvane::test
