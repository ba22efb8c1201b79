#include "dbase/PhysicalMemory.h"

#include <unistd.h>

namespace quorvane {

std::optional<std::uint64_t> physicalMemoryBytes()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

} // namespace quorvane
