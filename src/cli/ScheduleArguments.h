#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::cli {

// The command line of quorvane-schedule, read: the command, its name, its
// own options and the job's, in whatever order they were given.
//   add NAME --descr D (--database DB | --all-databases) --file TEMPLATE
//            (--at HH:MM [--days mon,tue,...] | --every MINUTES) [OPTION]...
//   show
//   remove NAME
// OPTION is an option of the unattended run (see jobOptions), kept as given
// for the job's own table to read.
struct ScheduleArguments {
    std::string command;
    // Words that are neither the command nor an option or its value.
    std::vector<std::string> positional;
    // The schedule's own options that take a value, by their name.
    std::map<std::string, std::string> values;
    bool allDatabases = false;
    // The job's options, each with its value when it has one.
    std::vector<std::string> jobWords;
    bool help = false;
    bool version = false;

    std::optional<std::string> value(const std::string& name) const;
};

// Reads the arguments after the program's name. An option's value is taken
// as it is, even when it starts with "--". Throws UsageError for an unknown
// option, a missing value or one of the schedule's options given twice; a
// missing command is refused only where no --help or --version asks for
// less.
ScheduleArguments parseScheduleArguments(const std::vector<std::string>& args);

} // namespace quorvane::cli
