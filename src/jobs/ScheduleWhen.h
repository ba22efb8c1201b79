#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// When a schedule runs its job: at a time of day, on every day or on some
// days of the week (--at HH:MM [--days mon,tue,...]), or every so many
// minutes (--every MINUTES). The local time of the machine that runs it.
struct ScheduleWhen {
    enum class Kind { At, Every };

    // Monday first, as both platforms' calendars name them.
    static constexpr std::string_view kDayNames[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    // The most minutes --every takes: Task Scheduler repeats a trigger at
    // most every 31 days.
    static constexpr int kMostMinutes = 31 * 24 * 60;

    Kind kind = Kind::At;
    int hour = 0;
    int minute = 0;
    // One bit per day, bit 0 Monday; 0 is every day (all seven are never
    // written as seven).
    std::uint8_t days = 0;
    static constexpr std::uint8_t kEveryDay = 0x7F;
    int minutes = 0;

    // From the values of --at and --days as typed ("" for no --days).
    // Throws GeneralError (InvalidValue, ScheduleTimeInvalid or
    // ScheduleDaysInvalid): a time is two digits, a colon and two digits
    // within a day; days are the names above, lower case, each once,
    // separated by commas.
    static ScheduleWhen at(std::string_view time, std::string_view days = {});
    // From the value of --every: 1 to kMostMinutes, in decimal digits only.
    // Throws GeneralError (InvalidValue, ScheduleIntervalInvalid).
    static ScheduleWhen every(std::string_view minutes);

    bool everyDay() const { return days == 0; }
    bool runsOn(int day) const { return everyDay() || (days >> day & 1) != 0; }

    // The options that give it back, as typed: {"--at", "02:30", "--days",
    // "mon,fri"}, or {"--every", "15"}.
    std::vector<std::string> options() const;

    bool operator==(const ScheduleWhen&) const = default;
};

} // namespace quorvane
