#pragma once

#include "jobs/Schedule.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A schedule as a Windows Task Scheduler task, \Quorvane\NAME, in the task
// XML of http://schemas.microsoft.com/windows/2004/02/mit/task:
//   --at without --days   a CalendarTrigger, ScheduleByDay every day
//   --at with --days      a CalendarTrigger, ScheduleByWeek on those days
//   --every MINUTES       a TimeTrigger repeated every PT<n>M for ever
// The action runs the program (Command) with the job's other words
// (Arguments, see windowsArguments). StartWhenAvailable runs a start that
// was missed, as systemd's Persistent= does; no time limit stops a long
// backup; a run still going when the next is due is left to finish.
//
// The task runs as `userId` with LogonType Password: the password given
// when the task is created lets Task Scheduler log the user on fully while
// nobody is logged on, so the user's data protection key (DPAPI) opens, and
// with it the key of the saved passwords. An S4U logon keeps no password:
// the task would run, but "there is no access to either the network or to
// encrypted files", DPAPI's user key included.
class TaskXml {
public:
    // Task Scheduler's limit on Command.
    static constexpr std::size_t kLongestProgram = 260;

    // "\Quorvane\NAME", the task's path.
    static std::string path(const std::string& scheduleName);

    // The task's XML (UTF-8 text; see TaskXml.cpp for its declaration).
    // Throws GeneralError (InvalidValue) as Schedule::check does, and when
    // the program is no absolute Windows path (ScheduledProgramNotAbsolute)
    // or longer than kLongestProgram characters (TaskProgramTooLong), or a
    // word holds a double quote (TaskWordHasQuote) or a "%" that Task
    // Scheduler would take for an environment variable's (TaskWordHasPercent).
    static std::string task(const Schedule& schedule, const std::string& userId);

    // The schedule of a task's XML as Task Scheduler gives it back; nothing
    // when it is not one that task() writes.
    static std::optional<Schedule> read(const std::string& name, std::string_view xml);
};

} // namespace quorvane
