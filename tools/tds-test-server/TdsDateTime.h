#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane::test {

// A value of SQL Server's datetime type as TDS carries it: days since
// 1900-01-01 and three-hundredths of a second since midnight.
struct TdsDateTime {
    std::int32_t days = 0;
    std::uint32_t ticks = 0;

    // The server's local time, as SQL Server stamps msdb's history with it.
    static TdsDateTime local(std::chrono::system_clock::time_point when);
};

} // namespace quorvane::test
