#include "cli/ScheduleText.h"

#include "errors/FailureError.h"
#include "errors/Quoted.h"
#include "jobs/Schedule.h"
#include "jobs/ScheduleWhen.h"
#include "startup/CommandLineText.h"

#include <cstdio>
#include <cstring>

namespace quorvane::cli {
namespace {

std::string codePoint(std::int64_t point)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
    return name;
}

// The word of the job's command line, 0 being the program.
std::string wordAt(std::int64_t place)
{
    return place == 0 ? std::string("the program's path") : "word " + std::to_string(place) + " of the job";
}

// What a value refused by the schedule's own rules, or its platform's form,
// is told: empty for a failure that is no schedule's.
std::string refusedText(const Failure& f)
{
    switch (f.problem) {
    case Problem::ScheduleNameInvalid:
        return "A schedule's name is 1 to " + std::to_string(f.limit) +
               " letters A to Z, digits, - and _, starting with a letter or a digit: " + quoted(f.value) +
               " is not one.";
    case Problem::ScheduleTimeInvalid:
        return "--at wants a time of day as HH:MM, 00:00 to 23:59, not " + quoted(f.value) + ".";
    case Problem::ScheduleDaysInvalid:
        return "--days wants days among mon,tue,wed,thu,fri,sat,sun, each once, separated by commas: " +
               quoted(f.name) + " in " + quoted(f.value) + " is not one.";
    case Problem::ScheduleIntervalInvalid:
        return "--every wants a whole number of minutes from 1 to " + std::to_string(f.limit) + ", not " +
               quoted(f.value) + ".";
    case Problem::ScheduledWordNotUtf8:
        return "A schedule cannot carry " + wordAt(f.number) + ": it is not valid UTF-8.";
    case Problem::ScheduledWordHasControl:
        return "A schedule cannot carry " + wordAt(static_cast<std::int64_t>(f.limit)) +
               ": it holds a control character (" + codePoint(f.number) + ").";
    case Problem::ScheduledProgramNotAbsolute:
        return "A schedule runs a program named by its absolute path, not " + quoted(f.value) + ".";
    case Problem::TaskWordHasQuote:
        return "A task cannot carry " + quoted(f.value) + ": quorvane's command line cannot hold a double quote.";
    case Problem::TaskWordHasPercent:
        return "A task cannot carry " + quoted(f.value) +
               ": Task Scheduler would take %...% in it for an environment variable.";
    case Problem::TaskProgramTooLong:
        return "Task Scheduler runs no program whose path is longer than " + std::to_string(f.limit) +
               " characters: " + quoted(f.value) + ".";
    default:
        return {};
    }
}

// A schedule missing or taken, and the platform's tools.
std::string platformText(const Failure& f)
{
    switch (f.problem) {
    case Problem::ScheduleNotFound:
        return "There is no schedule named " + quoted(f.name) + ".";
    case Problem::ScheduleExists:
        return "A schedule named " + quoted(f.name) + " exists already (" + f.file + "): remove it first.";
    case Problem::SchedulerFailed:
        return f.name + " failed (status " + std::to_string(f.number) + ")" +
               (f.detail.empty() ? "" : ": " + f.detail) + ".";
    case Problem::SchedulerNotStarted:
        return f.name + " cannot be started: " + std::strerror(f.systemError) + ".";
    case Problem::NoHomeFolder:
        return "The home folder of this user is not known: set HOME or XDG_CONFIG_HOME, under which systemd "
               "keeps the user's timers.";
    default:
        return {};
    }
}

} // namespace

std::string scheduleText(const Failure& failure)
{
    std::string text = refusedText(failure);
    if (text.empty())
        text = platformText(failure);
    return text.empty() ? commandLineText(failure) : text;
}

std::string scheduleText(const std::exception& thrown)
{
    if (const auto* failed = dynamic_cast<const FailureError*>(&thrown))
        return scheduleText(failed->failure());
    return thrown.what();
}

} // namespace quorvane::cli
