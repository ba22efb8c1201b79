#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::test {

// A value of SQL Server's datetime type as TDS carries it: days since
// 1900-01-01 and three-hundredths of a second since midnight.
struct TdsDateTime {
    std::int32_t days = 0;
    std::uint32_t ticks = 0;

    // The server's local time, as SQL Server stamps msdb's history with it.
    static TdsDateTime local(std::chrono::system_clock::time_point when);
    // A datetime literal in the server's local time: 'YYYY-MM-DD hh:mm[:ss[.fff]]'
    // or with a T between date and time; nothing for another form.
    static std::optional<std::chrono::system_clock::time_point> parseLocal(const std::string& text);
};

} // namespace quorvane::test
