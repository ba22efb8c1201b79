#include "jobs/SystemdUnits.h"

#include "errors/GeneralError.h"
#include "jobs/SystemdCommandLine.h"

#include <cstdio>

namespace quorvane {

namespace {

constexpr std::string_view kCalendarDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kEveryDayOfYear = "*-*-* ";

std::string unitHead(const Schedule& schedule)
{
    return "# Written by quorvane-schedule; \"quorvane-schedule remove " + schedule.name +
           "\" removes it.\n"
           "[Unit]\n"
           "Description=Quorvane schedule " +
           schedule.name + "\n";
}

std::string timerLines(const ScheduleWhen& when)
{
    if (when.kind == ScheduleWhen::Kind::At)
        return "OnCalendar=" + SystemdUnits::calendar(when) + "\n";
    const std::string span = std::to_string(when.minutes) + "min";
    return "OnBootSec=" + span + "\nOnUnitActiveSec=" + span + "\n";
}

// The value of `key=` in a unit's text, when it is there once.
std::optional<std::string_view> valueOf(std::string_view text, std::string_view key)
{
    std::optional<std::string_view> found;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto line = text.substr(start, end - start);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            if (found)
                return std::nullopt;
            found = line.substr(key.size() + 1);
        }
        start = end + 1;
    }
    return found;
}

int calendarDay(std::string_view name)
{
    for (int day = 0; day < 7; ++day)
        if (kCalendarDays[day] == name)
            return day;
    return -1;
}

// Read as loosely as it comes; readWhen keeps only what calendar() writes.
std::optional<ScheduleWhen> readCalendar(std::string_view value)
{
    std::string days;
    if (!value.starts_with(kEveryDayOfYear)) {
        const auto blank = value.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        for (std::size_t at = 0; at < blank; at += 4) {
            const int day = calendarDay(value.substr(at, 3));
            if (day < 0)
                return std::nullopt;
            days += (days.empty() ? "" : ",") + std::string(ScheduleWhen::kDayNames[day]);
        }
        value.remove_prefix(blank + 1);
    }
    if (!value.starts_with(kEveryDayOfYear) || !value.ends_with(":00"))
        return std::nullopt;
    try {
        return ScheduleWhen::at(value.substr(kEveryDayOfYear.size(), 5), days);
    } catch (const GeneralError&) {
        return std::nullopt;
    }
}

std::optional<ScheduleWhen> readWhen(std::string_view timer)
{
    if (const auto calendar = valueOf(timer, "OnCalendar")) {
        auto when = readCalendar(*calendar);
        if (when && SystemdUnits::calendar(*when) == *calendar)
            return when;
        return std::nullopt;
    }
    const auto span = valueOf(timer, "OnUnitActiveSec");
    if (!span || !span->ends_with("min"))
        return std::nullopt;
    try {
        return ScheduleWhen::every(span->substr(0, span->size() - 3));
    } catch (const GeneralError&) {
        return std::nullopt;
    }
}

void checkProgram(const Schedule& schedule)
{
    schedule.check();
    if (!schedule.command.front().starts_with('/'))
        throw GeneralError({.kind = ErrorKind::InvalidValue,
                            .problem = Problem::ScheduledProgramNotAbsolute,
                            .value = schedule.command.front()});
}

} // namespace

std::string SystemdUnits::unitName(const std::string& scheduleName) { return "quorvane-" + scheduleName; }

std::string SystemdUnits::calendar(const ScheduleWhen& when)
{
    std::string days;
    for (int day = 0; day < 7 && !when.everyDay(); ++day)
        if (when.runsOn(day))
            days += (days.empty() ? "" : ",") + std::string(kCalendarDays[day]);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:00", when.hour, when.minute);
    return (days.empty() ? "" : days + " ") + std::string(kEveryDayOfYear) + time;
}

std::string SystemdUnits::timer(const Schedule& schedule)
{
    checkProgram(schedule);
    return unitHead(schedule) + "\n[Timer]\n" + timerLines(schedule.when) +
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::string SystemdUnits::service(const Schedule& schedule)
{
    checkProgram(schedule);
    return unitHead(schedule) + "OnFailure=" + kFailureTemplate +
           "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           systemdCommandLine(schedule.command) + "\n";
}

std::optional<Schedule> SystemdUnits::read(const std::string& name, std::string_view timer, std::string_view service)
{
    const auto when = readWhen(timer);
    const auto exec = valueOf(service, "ExecStart");
    if (!when || !exec)
        return std::nullopt;
    auto command = readSystemdCommandLine(*exec);
    if (!command || command->empty())
        return std::nullopt;
    return Schedule{.name = name, .when = *when, .command = std::move(*command)};
}

} // namespace quorvane
