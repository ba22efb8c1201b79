#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Whether a window can open here, asked before the windows' library (and Qt)
// is loaded: Qt answers a missing or dead display with an abort and a core
// file, which tells a user on a headless server nothing.
class DisplayReach {
public:
    // Nothing when a display answers, or when QT_QPA_PLATFORM names a
    // platform explicitly (Qt's choice then); otherwise the lines for standard
    // error: what is missing and how to work without a window.
    static std::optional<std::string> problem();

private:
    static bool xDisplayAnswers(const std::string& display);
    static bool waylandDisplayAnswers(const std::string& display);
    static std::string explanation(const std::string& why);
};

} // namespace quorvane
