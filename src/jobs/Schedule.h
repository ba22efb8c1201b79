#pragma once

#include "jobs/ScheduleWhen.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane {

// A schedule: a name, when it runs, and the job it runs as the exact command
// line that runs it (the program's path first), as the jobs' options table
// writes it. The platform keeps it as a systemd user timer and service
// (quorvane-NAME.timer, quorvane-NAME.service) or a Task Scheduler task
// (\Quorvane\NAME).
struct Schedule {
    // A name is 1 to kLongestName ASCII letters, digits, "-" and "_", starting
    // with a letter or digit: it stands as it is in a unit's file name and a
    // task's path, where "@", "\", "." and blanks would mean something, and
    // reads the same in a command line of either system. (Task Scheduler
    // tells no capitals from small letters: "Notte" and "notte" are one task
    // there.)
    static constexpr std::size_t kLongestName = 64;

    std::string name;
    ScheduleWhen when;
    std::vector<std::string> command;

    // Throws GeneralError (InvalidValue) when the name is not as above, or a
    // word of the command is not UTF-8 or holds a control character (see
    // isControlCharacter): neither a unit file nor a task's XML can carry
    // them, and no value of a job needs one. The platform's own limits on
    // the program and the words are checked where its form is written.
    void check() const;

    bool operator==(const Schedule&) const = default;
};

} // namespace quorvane
