#pragma once

#include "connections/SavedConnectionsSchema.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::cli {

// An option of add and set that gives a column of the saved connection
// (the description aside, which --descr and --new-descr give).
struct ColumnOption {
    const char* option;
    SavedConnectionsSchema::ColumnId column;
};

// In the order show prints their columns, after the description.
inline constexpr std::array<ColumnOption, 3> kColumnOptions = {{
    {"--host", SavedConnectionsSchema::Host},
    {"--port", SavedConnectionsSchema::Port},
    {"--user", SavedConnectionsSchema::User},
}};

// The command line of quorvane-list, read: the command and its options, in
// whatever order they were given.
struct ListOptions {
    std::string command;
    // Words that are neither the command nor an option or its value.
    std::vector<std::string> positional;
    // Options that take a value (--dir, --descr...), by their name.
    std::map<std::string, std::string> values;
    bool passwordStdin = false;
    bool ifMissing = false;
    bool help = false;
    bool version = false;

    std::optional<std::string> value(const std::string& name) const;

    // Throws UsageError when an option named here is given with `command`
    // but is not in `allowed` (nor --password-stdin unless `passwords`), or
    // when more than `positionals` words follow the command.
    void allowOnly(const std::vector<std::string>& allowed, bool passwords, std::size_t positionals = 0) const;
};

// Reads the arguments after the program's name. Options may stand before or
// after the command; the first word that is not an option or an option's
// value is the command. An option's value is taken as it is, even when it
// starts with "--", so a description can be anything. Throws UsageError for
// an unknown option, a missing value or an option given twice; a missing
// command is refused only where no --help or --version asks for less.
ListOptions parseListOptions(const std::vector<std::string>& args);

} // namespace quorvane::cli
