#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A command line as a service's ExecStart= carries it. Every word is put in
// double quotes, inside which systemd reads C escapes: a backslash and a
// double quote are written with a backslash before them. systemd replaces
// its specifiers (%n, %h...) and environment variables ($HOME, ${HOME})
// inside quotes too, so "%" is written "%%" and "$" "$$". Quoted, a lone ";"
// is an argument, not the end of a command.
//
// The words must have passed Schedule::check (UTF-8, no control character),
// and the program must be an absolute path: systemd would look a bare name
// up in its own search path, and reads a leading "@", "-", ":", "+" or "!"
// as a prefix of its own.
std::string systemdCommandLine(const std::vector<std::string>& words);

// The words of an ExecStart= value written as above; words without quotes
// are taken as they stand, %% and $$ undone. Nothing when the value is not
// one this could have written (unbalanced quotes, an unknown escape,
// a specifier or a variable).
std::optional<std::vector<std::string>> readSystemdCommandLine(std::string_view value);

} // namespace quorvane
