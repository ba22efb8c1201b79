#pragma once

#include "TdsTestServer.h"

#include <string>
#include <vector>

namespace quorvane::test {

// The tds-test-server program's options.
class TdsServerCommandLine {
public:
    // `args` excludes the program name. Throws std::invalid_argument with a
    // message for the user on an unknown option or a bad value.
    static TdsServerCommandLine parse(const std::vector<std::string>& args);
    static std::string usage();

    TdsTestServerOptions options;
    bool help = false;
};

} // namespace quorvane::test
