#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane {
class ScheduleStore;
}

namespace quorvane::cli {

struct ScheduleArguments;

// Where quorvane-schedule works: its streams, the platform's store of this
// user's schedules, and the program a schedule runs with the table it reads
// (quorvane and list.srv beside quorvane-schedule in the program; a test's
// own in tests).
struct ScheduleConsole {
    std::ostream& out;
    std::ostream& err;
    const ScheduleStore& store;
    std::string program;
    std::string tablePath;
};

// The commands, one function each: each returns the exit status and throws
// UsageError for a wrong use, any other exception for a failure.

// Writes the schedule where the platform keeps them: the job the options
// give (read by the unattended run's own table), run at the times given, as
// the exact command line that runs it. The saved connection must be in the
// table the program reads.
int addScheduleCommand(const ScheduleArguments& a, ScheduleConsole& console);
// One line per schedule, its fields split by tabs: the name, when
// ("--at 02:30 --days mon,fri", "--every 15"), the next run, the last one
// and its result, and the command line it runs.
int showSchedulesCommand(const ScheduleArguments& a, ScheduleConsole& console);
int removeScheduleCommand(const ScheduleArguments& a, ScheduleConsole& console);

// The whole program on `args`: reads them, runs the command, writes every
// failure to `console.err` after the program's name and returns the exit
// status: 0 done, 1 failed, 2 wrong use.
int runQuorvaneSchedule(const std::vector<std::string>& args, ScheduleConsole& console);

} // namespace quorvane::cli
