#pragma once

#include <optional>
#include <string>

namespace quorvane::test {

// The languages the test server has (sys.syslanguages): us_english (alias
// English), the default, and Italiano (alias Italian), in which it words the
// messages a client reads while a backup or a verification runs.
class TdsLanguages {
public:
    static constexpr const char* kDefault = "us_english";
    // The language's name for a name or an alias, compared ignoring case.
    static std::optional<std::string> named(const std::string& nameOrAlias);
    static bool italian(const std::string& name);
};

} // namespace quorvane::test
