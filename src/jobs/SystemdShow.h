#pragma once

#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What `systemctl --user show --timestamp=unix` says of a schedule's units,
// run with TZ=UTC so that the times it writes in words are UTC.
class SystemdShow {
public:
    // The properties asked for, as -p options.
    static std::vector<std::string> properties();

    struct Runs {
        std::optional<std::time_t> next; // the timer's
        std::optional<std::time_t> lastStart; // the service's
        std::optional<int> lastStatus;
    };

    // The units' blocks (Id=... among their lines, blank lines between),
    // by unit. A timer's next elapse on the monotonic clock (--every) is
    // made a time from `now` and the monotonic clock's `monotonicNow`.
    static std::map<std::string, Runs> read(std::string_view output, std::time_t now,
                                            std::chrono::microseconds monotonicNow);

    // A systemd time span as show writes it: "21min 13.612908s", "1d 2h",
    // "0"; nothing when it is not one.
    static std::optional<std::chrono::microseconds> timeSpan(std::string_view text);

    // "Tue 2027-01-05 02:30:00 UTC"; nothing for "" or anything else.
    static std::optional<std::time_t> utcTime(std::string_view text);
};

} // namespace quorvane
