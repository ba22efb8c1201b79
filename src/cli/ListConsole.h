#pragma once

#include <iosfwd>

namespace quorvane::cli {

// Where a command of quorvane-list writes and reads: the process's standard
// streams in the program, streams and a pipe of their own in tests.
struct ListConsole {
    std::ostream& out;
    std::ostream& err;
    // The descriptor the password is read from (standard input, or the
    // terminal it is).
    int input;
};

} // namespace quorvane::cli
