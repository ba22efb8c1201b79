#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Linux: the user's configuration folder, where the key of the saved
// passwords and the user's systemd units live: $XDG_CONFIG_HOME when it is
// an absolute path, otherwise ~/.config ($HOME, or the home folder the
// password database gives); nothing when neither is known.
std::optional<std::string> configurationHome();

// The value of the environment variable `name` when it is an absolute path
// (a folder a variable names relative to nothing is refused), else "".
std::string absolutePathVariable(const char* name);

} // namespace quorvane
