#pragma once

#include <string>
#include <vector>

namespace quorvane::cli {

struct ListConsole;
struct ListOptions;

// The commands of quorvane-list, one function each. Each takes the options
// read from the command line, returns the exit status and throws UsageError
// for a wrong use, any other exception for a failure.

// Makes an empty table in the folder given as the one argument (or --dir).
int initCommand(const ListOptions& o, ListConsole& console);
// One line per saved connection: description, host, port and user, split by
// tabs; never the password.
int showCommand(const ListOptions& o, ListConsole& console);
int addCommand(const ListOptions& o, ListConsole& console);
int setCommand(const ListOptions& o, ListConsole& console);
int removeCommand(const ListOptions& o, ListConsole& console);

// The whole program on `args` (the arguments after its name): reads them,
// runs the command, writes every failure to `console.err` after the
// program's name and returns the exit status: 0 done, 1 failed, 2 wrong use.
int runQuorvaneList(const std::vector<std::string>& args, ListConsole& console);

} // namespace quorvane::cli
