#include "jobs/SystemdShow.h"

#include <charconv>
#include <cstdio>

namespace quorvane {

namespace {

using std::chrono::microseconds;

// systemd's units of a time span, in microseconds (a year and a month are
// its averages).
struct SpanUnit {
    std::string_view name;
    double micros;
};
constexpr SpanUnit kSpanUnits[] = {
    {"y", 31557600e6}, {"month", 2629800e6}, {"w", 604800e6}, {"d", 86400e6}, {"h", 3600e6},
    {"min", 60e6},     {"s", 1e6},           {"ms", 1e3},     {"us", 1},
};

std::optional<double> spanPart(std::string_view part)
{
    const auto unitAt = part.find_first_not_of("0123456789.");
    if (unitAt == 0)
        return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + unitAt, number);
    if (error != std::errc() || end != part.data() + (unitAt == std::string_view::npos ? part.size() : unitAt))
        return std::nullopt;
    if (unitAt == std::string_view::npos)
        return number == 0 ? std::optional(0.0) : std::nullopt;
    for (const auto& unit : kSpanUnits)
        if (part.substr(unitAt) == unit.name)
            return number * unit.micros;
    return std::nullopt;
}

std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void take(SystemdShow::Runs& runs, std::string_view key, std::string_view value, std::time_t now,
          microseconds monotonicNow)
{
    if (key == "NextElapseUSecRealtime") {
        if (auto next = SystemdShow::utcTime(value))
            runs.next = next;
    } else if (key == "NextElapseUSecMonotonic") {
        const auto span = SystemdShow::timeSpan(value);
        if (span && span->count() > 0 && !runs.next)
            runs.next = now + std::chrono::duration_cast<std::chrono::seconds>(*span - monotonicNow).count();
    } else if (key == "ExecMainStartTimestamp" && value.starts_with('@')) {
        if (auto start = number(value.substr(1)))
            runs.lastStart = *start;
    } else if (key == "ExecMainStatus") {
        runs.lastStatus = number(value);
    }
}

} // namespace

std::vector<std::string> SystemdShow::properties()
{
    std::vector<std::string> options;
    for (const char* name :
         {"Id", "NextElapseUSecRealtime", "NextElapseUSecMonotonic", "ExecMainStartTimestamp", "ExecMainStatus"})
        options.insert(options.end(), {"-p", name});
    return options;
}

std::optional<microseconds> SystemdShow::timeSpan(std::string_view text)
{
    double micros = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto part = spanPart(text.substr(start, end - start));
        if (!part)
            return std::nullopt;
        micros += *part;
        start = end + 1;
    }
    if (text.empty() || text.back() == ' ')
        return std::nullopt;
    return microseconds(static_cast<long long>(micros));
}

std::optional<std::time_t> SystemdShow::utcTime(std::string_view text)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char weekday[4] = {};
    char zone[4] = {};
    const std::string copy(text);
    int used = 0;
    if (std::sscanf(copy.c_str(), "%3s %4d-%2u-%2u %2d:%2d:%2d %3s%n", weekday, &year, &month, &day, &hour, &minute,
                    &second, zone, &used) != 8 ||
        static_cast<std::size_t>(used) != copy.size() || std::string_view(zone) != "UTC")
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok())
        return std::nullopt;
    const auto midnight = std::chrono::sys_days(date).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(midnight).count() + hour * 3600 + minute * 60 + second;
}

std::map<std::string, SystemdShow::Runs> SystemdShow::read(std::string_view output, std::time_t now,
                                                           microseconds monotonicNow)
{
    std::map<std::string, Runs> units;
    std::vector<std::pair<std::string_view, std::string_view>> block;
    auto finish = [&] {
        std::string id;
        Runs runs;
        for (const auto& [key, value] : block) {
            if (key == "Id")
                id = value;
            take(runs, key, value, now, monotonicNow);
        }
        if (!id.empty())
            units[id] = runs;
        block.clear();
    };
    std::size_t start = 0;
    while (start <= output.size()) {
        auto end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        const auto line = output.substr(start, end - start);
        if (const auto equals = line.find('='); equals != std::string_view::npos)
            block.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        else
            finish();
        start = end + 1;
    }
    finish();
    return units;
}

} // namespace quorvane
