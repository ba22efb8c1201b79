#pragma once

#include "jobs/Schedule.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// A schedule as the platform holds it, with what the platform says of its
// runs; a time or status it does not know stays empty.
struct ScheduleState {
    Schedule schedule;
    std::optional<std::time_t> nextRun;
    std::optional<std::time_t> lastRun; // when the last run started
    std::optional<int> lastStatus; // the last run's exit status
};

// Where the platform keeps this user's schedules (ScheduleStorePosix.cpp,
// ScheduleStoreWindows.cpp).
//
// On Linux: systemd user units (see SystemdUnits) in `folder`, by default
// $XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user), enabled with
// systemctl --user, which works whether or not the user's service manager
// runs. When it runs, it is told (daemon-reload) and the timer started at
// once; otherwise the timer starts with the user's manager, at their next
// login, or at boot for a user who lingers (loginctl enable-linger). What
// the manager says of runs is read with systemctl --user show.
//
// On Windows: Task Scheduler tasks \Quorvane\NAME (see TaskXml), made with
// schtasks /Create /XML, which asks for the account's password, read back
// with schtasks /Query /XML and removed with schtasks /Delete /F; `folder`
// is where the task's XML is written for schtasks to read, and `userId` the
// account the task runs as (DOMAIN\user).
class ScheduleStore {
public:
    struct Places {
        std::string folder;
        std::string userId;
    };

    // How far add() got: the platform runs the schedule already, or will from
    // its next start (Linux: no user service manager runs now).
    enum class Started { Now, WithNextLogin };

    explicit ScheduleStore(Places places);

    // This user's places, from the environment. Throws GeneralError
    // (Unavailable, NoHomeFolder) when no folder can be told.
    static ScheduleStore forThisUser();

    // Writes and enables `schedule`. Throws GeneralError: InvalidValue as the
    // platform's form refuses it; AlreadyExists (ScheduleExists) for a name
    // that is taken; Io (WriteSchedule) when a file cannot be written;
    // Unavailable (SchedulerFailed, SchedulerNotStarted) when the platform's
    // tool refuses, in which case nothing of the schedule is left.
    Started add(const Schedule& schedule) const;

    // Every schedule, by name. One whose definition is not one this program
    // writes is left out: it was changed by hand.
    std::vector<ScheduleState> list() const;

    // Disables and deletes one. Throws GeneralError: NotFound
    // (ScheduleNotFound); Io (RemoveSchedule); Unavailable as add() does.
    void remove(const std::string& name) const;

    const Places& places() const { return places_; }

private:
    Places places_;
};

} // namespace quorvane
