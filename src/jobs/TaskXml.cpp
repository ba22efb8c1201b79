#include "jobs/TaskXml.h"

#include "errors/GeneralError.h"
#include "jobs/WindowsArguments.h"
#include "jobs/XmlText.h"
#include "text/Utf8.h"

#include <cstdio>

namespace quorvane {

namespace {

constexpr std::string_view kTaskDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
// A day long past: a time of day starts from it, and --every counts its
// minutes from its midnight, so the runs fall on the same clock times every day.
constexpr const char* kStartDay = "2000-01-01";

[[noreturn]] void refuse(Problem problem, const std::string& value, std::size_t limit = 0)
{
    throw GeneralError({.kind = ErrorKind::InvalidValue, .problem = problem, .value = value, .limit = limit});
}

std::size_t characters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += readUtf8(text, at).length)
        ++count;
    return count;
}

bool isWindowsAbsolute(const std::string& path)
{
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.starts_with("\\\\");
}

void checkForTask(const Schedule& schedule)
{
    schedule.check();
    const auto& program = schedule.command.front();
    if (!isWindowsAbsolute(program))
        refuse(Problem::ScheduledProgramNotAbsolute, program);
    if (characters(program) > TaskXml::kLongestProgram)
        refuse(Problem::TaskProgramTooLong, program, TaskXml::kLongestProgram);
    for (const auto& word : schedule.command) {
        if (word.find('"') != std::string::npos)
            refuse(Problem::TaskWordHasQuote, word);
        if (word.find('%') != std::string::npos)
            refuse(Problem::TaskWordHasPercent, word);
    }
}

std::string startBoundary(const ScheduleWhen& when)
{
    char text[32];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:00", kStartDay, when.hour, when.minute);
    return text;
}

std::string trigger(const ScheduleWhen& when)
{
    if (when.kind == ScheduleWhen::Kind::Every)
        return "    <TimeTrigger>\n"
               "      <StartBoundary>" +
               startBoundary({}) +
               "</StartBoundary>\n"
               "      <Repetition>\n"
               "        <Interval>PT" +
               std::to_string(when.minutes) +
               "M</Interval>\n"
               "      </Repetition>\n"
               "    </TimeTrigger>\n";
    std::string schedule = "      <ScheduleByDay>\n        <DaysInterval>1</DaysInterval>\n      </ScheduleByDay>\n";
    if (!when.everyDay()) {
        schedule = "      <ScheduleByWeek>\n        <WeeksInterval>1</WeeksInterval>\n        <DaysOfWeek>\n";
        for (int day = 0; day < 7; ++day)
            if (when.runsOn(day))
                schedule += "          <" + std::string(kTaskDays[day]) + " />\n";
        schedule += "        </DaysOfWeek>\n      </ScheduleByWeek>\n";
    }
    return "    <CalendarTrigger>\n      <StartBoundary>" + startBoundary(when) + "</StartBoundary>\n" + schedule +
           "    </CalendarTrigger>\n";
}

// Minutes of "PT15M", "PT2H", "PT1H30M", "P1D", "P1DT2H": Task Scheduler
// may give an interval back in larger units than it was written in.
std::optional<int> durationMinutes(std::string_view text)
{
    if (!text.starts_with('P'))
        return std::nullopt;
    long minutes = 0;
    long number = -1;
    bool time = false;
    for (const char c : text.substr(1)) {
        if (c >= '0' && c <= '9') {
            number = (number < 0 ? 0 : number * 10) + (c - '0');
            if (number > ScheduleWhen::kMostMinutes)
                return std::nullopt;
            continue;
        }
        if (c == 'T' && !time && number < 0) {
            time = true;
            continue;
        }
        const long unit = c == 'D' && !time ? 24 * 60 : c == 'H' && time ? 60 : c == 'M' && time ? 1 : 0;
        if (unit == 0 || number < 0)
            return std::nullopt;
        minutes += number * unit;
        number = -1;
    }
    if (number >= 0 || minutes < 1 || minutes > ScheduleWhen::kMostMinutes)
        return std::nullopt;
    return static_cast<int>(minutes);
}

std::optional<ScheduleWhen> readWhen(std::string_view xml)
{
    try {
        const auto triggers = XmlText::inside(xml, "Triggers");
        if (XmlText::has(triggers, "TimeTrigger")) {
            const auto minutes = durationMinutes(XmlText::element(triggers, "Interval").value_or(""));
            return minutes ? std::optional(ScheduleWhen::every(std::to_string(*minutes))) : std::nullopt;
        }
        const auto start = XmlText::element(triggers, "StartBoundary").value_or("");
        if (!XmlText::has(triggers, "CalendarTrigger") || start.size() < 16 || start[10] != 'T')
            return std::nullopt;
        std::string days;
        const auto week = XmlText::inside(triggers, "DaysOfWeek");
        for (int day = 0; day < 7; ++day)
            if (XmlText::has(week, kTaskDays[day]))
                days += (days.empty() ? "" : ",") + std::string(ScheduleWhen::kDayNames[day]);
        return ScheduleWhen::at(start.substr(11, 5), days);
    } catch (const GeneralError&) {
        return std::nullopt;
    }
}

} // namespace

std::string TaskXml::path(const std::string& scheduleName) { return "\\Quorvane\\" + scheduleName; }

std::string TaskXml::task(const Schedule& schedule, const std::string& userId)
{
    checkForTask(schedule);
    const std::vector<std::string> arguments(schedule.command.begin() + 1, schedule.command.end());
    // No encoding is declared: the text is UTF-8, XML's default, and the
    // Windows store hands Task Scheduler the same text in UTF-16 behind a
    // byte order mark, which then says the encoding instead.
    return "<?xml version=\"1.0\"?>\n"
           "<Task version=\"1.3\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo>\n"
           "    <Description>Quorvane schedule " +
           schedule.name +
           " (quorvane-schedule)</Description>\n"
           "  </RegistrationInfo>\n"
           "  <Triggers>\n" +
           trigger(schedule.when) +
           "  </Triggers>\n"
           "  <Principals>\n"
           "    <Principal id=\"Author\">\n"
           "      <UserId>" +
           XmlText::escaped(userId) +
           "</UserId>\n"
           "      <LogonType>Password</LogonType>\n"
           "      <RunLevel>LeastPrivilege</RunLevel>\n"
           "    </Principal>\n"
           "  </Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\n"
           "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\">\n"
           "    <Exec>\n"
           "      <Command>" +
           XmlText::escaped(schedule.command.front()) +
           "</Command>\n"
           "      <Arguments>" +
           XmlText::escaped(windowsArguments(arguments)) +
           "</Arguments>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

std::optional<Schedule> TaskXml::read(const std::string& name, std::string_view xml)
{
    const auto when = readWhen(xml);
    const auto exec = XmlText::inside(xml, "Exec");
    const auto program = XmlText::element(exec, "Command");
    if (!when || !program || program->empty())
        return std::nullopt;
    std::vector<std::string> command = {*program};
    for (auto& word : splitWindowsArguments(XmlText::element(exec, "Arguments").value_or("")))
        command.push_back(std::move(word));
    return Schedule{.name = name, .when = *when, .command = std::move(command)};
}

} // namespace quorvane
