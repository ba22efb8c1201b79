#include "dbase/PhysicalMemory.h"

#include <windows.h>

namespace quorvane {

std::optional<std::uint64_t> physicalMemoryBytes()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return status.ullTotalPhys;
}

} // namespace quorvane
