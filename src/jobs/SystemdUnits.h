#pragma once

#include "jobs/Schedule.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A schedule as two systemd user units: quorvane-NAME.timer, which says
// when, and quorvane-NAME.service, which runs the job once (Type=oneshot)
// with its exact command line. The timer is Persistent=, so a run missed
// while the machine was off or the user's manager not running happens as
// soon as it runs again; --every starts the first run OnBootSec= after
// boot (at once when that has passed) and each next one OnUnitActiveSec=
// after the last one started. A service that fails starts
// quorvane-failure@quorvane-NAME.service.service (OnFailure=, %n being the
// failed unit), a template unit the administrator writes to be told, by
// mail for instance (see README); without one systemd only logs that it is
// missing.
class SystemdUnits {
public:
    static constexpr const char* kFailureTemplate = "quorvane-failure@%n.service";

    // "quorvane-NAME", the units' name without their suffix.
    static std::string unitName(const std::string& scheduleName);

    // The units' text. Throws GeneralError (InvalidValue) as Schedule::check
    // does, or with ScheduledProgramNotAbsolute when the program's path does
    // not start with "/".
    static std::string timer(const Schedule& schedule);
    static std::string service(const Schedule& schedule);

    // The schedule that two such files describe; nothing when either is not
    // one that timer() and service() write.
    static std::optional<Schedule> read(const std::string& name, std::string_view timer, std::string_view service);

    // The value of OnCalendar= for a time of day: "Mon,Fri *-*-* 02:30:00".
    static std::string calendar(const ScheduleWhen& when);
};

} // namespace quorvane
