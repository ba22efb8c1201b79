#include "TdsDateTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace quorvane::test {
namespace {

constexpr std::uint32_t kTicksPerDay = 300u * 86400u;

} // namespace

TdsDateTime TdsDateTime::local(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto wholeSeconds = floor<std::chrono::seconds>(when);
    const std::time_t stamp = system_clock::to_time_t(wholeSeconds);
    std::tm parts{};
    localtime_r(&stamp, &parts);
    const sys_days date = year{parts.tm_year + 1900} / (parts.tm_mon + 1) / parts.tm_mday;
    const auto millis = duration_cast<milliseconds>(when - wholeSeconds).count();
    const auto sinceMidnight = (parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) * 1000 + millis;
    TdsDateTime value;
    value.days = static_cast<std::int32_t>((date - sys_days{year{1900} / 1 / 1}).count());
    // datetime keeps 1/300 s, rounding the milliseconds to the nearest tick.
    value.ticks =
        std::min<std::uint32_t>(static_cast<std::uint32_t>((sinceMidnight * 300 + 500) / 1000), kTicksPerDay - 1);
    return value;
}

std::optional<std::chrono::system_clock::time_point> TdsDateTime::parseLocal(const std::string& text)
{
    std::tm when{};
    int milliseconds = 0;
    char separator = ' ';
    const int read = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d.%d", &when.tm_year, &when.tm_mon, &when.tm_mday,
                                 &separator, &when.tm_hour, &when.tm_min, &when.tm_sec, &milliseconds);
    if (read < 6 || (separator != ' ' && separator != 'T'))
        return std::nullopt;
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    when.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&when)) + std::chrono::milliseconds(milliseconds);
}

} // namespace quorvane::test
