#include "jobs/ScheduleWhen.h"

#include "errors/GeneralError.h"

#include <charconv>
#include <cstdio>

namespace quorvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number written in decimal digits only: no sign, no blank, at most 6
// digits, so that it cannot overflow.
bool readNumber(std::string_view text, int& value)
{
    if (text.empty() || text.size() > 6)
        return false;
    for (const char c : text)
        if (!isDigit(c))
            return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

int dayNamed(std::string_view name)
{
    for (int day = 0; day < 7; ++day)
        if (ScheduleWhen::kDayNames[day] == name)
            return day;
    return -1;
}

[[noreturn]] void refuseDays(std::string_view days, std::string_view word)
{
    throw GeneralError({.kind = ErrorKind::InvalidValue,
                        .name = std::string(word),
                        .problem = Problem::ScheduleDaysInvalid,
                        .value = std::string(days)});
}

std::uint8_t readDays(std::string_view text)
{
    std::uint8_t days = 0;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        const auto word = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const int day = dayNamed(word);
        if (day < 0 || (days >> day & 1) != 0)
            refuseDays(text, word);
        days = static_cast<std::uint8_t>(days | 1 << day);
        if (comma == std::string_view::npos)
            return days;
        start = comma + 1;
    }
}

} // namespace

ScheduleWhen ScheduleWhen::at(std::string_view time, std::string_view days)
{
    ScheduleWhen when;
    const bool shaped = time.size() == 5 && time[2] == ':';
    if (!shaped || !readNumber(time.substr(0, 2), when.hour) || !readNumber(time.substr(3), when.minute) ||
        when.hour > 23 || when.minute > 59)
        throw GeneralError(
            {.kind = ErrorKind::InvalidValue, .problem = Problem::ScheduleTimeInvalid, .value = std::string(time)});
    // All seven days are every day: one schedule, one way to write it.
    if (!days.empty() && readDays(days) != kEveryDay)
        when.days = readDays(days);
    return when;
}

ScheduleWhen ScheduleWhen::every(std::string_view minutes)
{
    ScheduleWhen when;
    when.kind = Kind::Every;
    if (!readNumber(minutes, when.minutes) || when.minutes < 1 || when.minutes > kMostMinutes)
        throw GeneralError({.kind = ErrorKind::InvalidValue,
                            .problem = Problem::ScheduleIntervalInvalid,
                            .value = std::string(minutes),
                            .limit = kMostMinutes});
    return when;
}

std::vector<std::string> ScheduleWhen::options() const
{
    if (kind == Kind::Every)
        return {"--every", std::to_string(minutes)};
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    std::vector<std::string> words = {"--at", time};
    if (everyDay())
        return words;
    std::string list;
    for (int day = 0; day < 7; ++day)
        if (runsOn(day))
            list += (list.empty() ? "" : ",") + std::string(kDayNames[day]);
    words.insert(words.end(), {"--days", list});
    return words;
}

} // namespace quorvane
