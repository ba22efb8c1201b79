#pragma once

#include "jobs/ScheduleStore.h"

#include <optional>
#include <string>

namespace quorvane {

// Where the window keeps this user's schedules (see ScheduleStore) and the
// program a schedule runs unattended: this one.
struct SchedulePlaces {
    // Nothing when the platform's place cannot be told (no home folder).
    std::optional<ScheduleStore> store;
    std::string program;

    // This user's, for the program running now.
    static SchedulePlaces forThisProgram();
};

} // namespace quorvane
